# The README's verbs. Each one installs what it needs first, so a fresh
# Debian 12 machine needs nothing but `make run` or `make test`.
# Each build's settings are a preset in CMakePresets.json (gtk3, gtk4,
# asan, gtk4-asan, tsan, none); here are only their folders.
BUILD ?= build
GTK4_BUILD ?= build-gtk4
ASAN_BUILD ?= build-asan
GTK4_ASAN_BUILD ?= build-gtk4-asan
TSAN_BUILD ?= build-tsan
NONE_BUILD ?= build-none
CERTS := $(abspath $(BUILD))/test-ca
JOBS ?= $(shell nproc)

# $(call configure,PRESET,FOLDER) and $(call build,PRESET,FOLDER). Test and
# demo builds talk to the bundled fixture site as https://quillon.test and
# trust the test root in $(CERTS).
configure = cmake --preset $(1) -B $(2) -DQUILLON_EXTRA_ROOT_CA=$(CERTS)/ca.pem >/dev/null
build = $(call configure,$(1),$(2)) && cmake --build $(2) -j $(JOBS)

# Each build's tests, as its test preset filters them. Kernels that
# randomise more address bits than this ThreadSanitizer's memory layout
# allows would stop it at start: no randomisation there.
CTEST := ctest -j $(JOBS) --output-on-failure --test-dir
ASAN_TESTS := ctest --preset asan -j $(JOBS) --test-dir $(ASAN_BUILD)
# The fuzz targets take what pages and the network feed the portable
# parsers, the same whichever toolkit links them: they run in GTK 3's. So
# does the bridge flood, the suite's longest test, whose transport both
# toolkits compile from one source: GTK 4 runs its bridge under the
# sanitizers in the integration tests, and the flood without them in its
# end-to-end layer. GDK 4 sets up OpenGL as it opens the display; through
# EGL, Mesa leaks an allocation from a driver it unloads again, where no
# suppression can name it: GDK takes GLX instead (both in the preset).
GTK4_ASAN_TESTS := ctest --preset gtk4-asan -j $(JOBS) --test-dir $(GTK4_ASAN_BUILD)
TSAN_TESTS := setarch $$(uname -m) -R ctest --preset tsan -j $(JOBS) --test-dir $(TSAN_BUILD)
# The portable core without a platform: it builds, its unit tests pass,
# and nothing it makes loads a platform library.
NONE_TESTS := ctest --preset none -j $(JOBS) --test-dir $(NONE_BUILD)

.PHONY: all deps configure configure-gtk4 build build-gtk4 run test check-style test-tsan test-asan test-asan-gtk4 \
  test-none test-layers test-unit test-integration test-web test-e2e bench clean

all: build

deps:
	@tools/install-deps
	@if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then \
	  npm ci --no-audit --no-fund --loglevel=error; fi

configure: deps
	@tools/make-test-ca $(CERTS)
	@$(call configure,gtk3,$(BUILD))

# The same client and tests on the second Linux toolkit.
configure-gtk4: configure
	@$(call configure,gtk4,$(GTK4_BUILD))

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

build-gtk4: configure-gtk4
	@cmake --build $(GTK4_BUILD) -j $(JOBS)

# The client alone: a newcomer's first `make run` need not build the tests.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillon
	@tools/run-demo $(BUILD)

# Every layer against both toolkits, but the page scripts and the package,
# which the toolkit does not change: those run once, from the GTK 3 build.
# The unit and integration layers run under AddressSanitizer + UBSan (with
# leak checking) for both toolkits, and under ThreadSanitizer for GTK 3,
# whose loop and threads the GTK 4 backend shares; the page and end-to-end
# layers run against the normal builds. The portable core builds and runs
# its unit tests without a platform too.
#
# The builds go one after the other (line/ below), each on every core, the
# longest test runs' builds first. Each one's tests start as soon as its
# build is done, and the style check (which needs only the normal builds'
# flags) at once, beside the builds still going. -O keeps each one's output
# together. The page and end-to-end layers come last, on their own: their
# real X servers and window managers do not share the machine with the
# builds and the sanitizer runs.
test: configure-gtk4
	@$(MAKE) --no-print-directory -j -O .style line/asan-tests line/gtk4-asan-tests line/tsan-tests line/none-tests
	@$(MAKE) --no-print-directory -j -O .layers .layers-gtk4

# `make test`'s line of builds, in this order, and the tests each lets start.
.PHONY: line/asan line/gtk4-asan line/tsan line/gtk3 line/gtk4 line/none \
  line/asan-tests line/gtk4-asan-tests line/tsan-tests line/none-tests
line/asan:
	@$(call build,asan,$(ASAN_BUILD))
line/gtk4-asan: line/asan
	@$(call build,gtk4-asan,$(GTK4_ASAN_BUILD))
line/tsan: line/gtk4-asan
	@$(call build,tsan,$(TSAN_BUILD))
line/gtk3: line/tsan
	@cmake --build $(BUILD) -j $(JOBS)
line/gtk4: line/gtk3
	@cmake --build $(GTK4_BUILD) -j $(JOBS)
line/none: line/gtk4
	@$(call build,none,$(NONE_BUILD))
line/asan-tests: line/asan
	@$(ASAN_TESTS)
line/gtk4-asan-tests: line/gtk4-asan
	@$(GTK4_ASAN_TESTS)
line/tsan-tests: line/tsan
	@$(TSAN_TESTS)
line/none-tests: line/none
	@$(NONE_TESTS)

.PHONY: .style .layers .layers-gtk4
.style:
	@tools/check-style $(BUILD) $(GTK4_BUILD)
# The two toolkits' end-to-end layers run side by side, each on half the
# machine: together they start as many clients, X servers and engines at
# once as one layer on the whole machine would.
HALF_JOBS := $(shell echo $$(( ($(JOBS) + 1) / 2 )))
.layers:
	@ctest -j $(HALF_JOBS) --output-on-failure --test-dir $(BUILD) -L 'web|e2e|packaging'
.layers-gtk4:
	@ctest -j $(HALF_JOBS) --output-on-failure --test-dir $(GTK4_BUILD) -L e2e

# clang-format has nothing to change and clang-tidy nothing to report, for
# either toolkit's files.
check-style: configure-gtk4
	@$(MAKE) --no-print-directory .style

# One sanitizer's build and run alone, or the build without a platform.
test-tsan: configure
	@$(call build,tsan,$(TSAN_BUILD))
	@$(TSAN_TESTS)
test-asan: configure
	@$(call build,asan,$(ASAN_BUILD))
	@$(ASAN_TESTS)
test-asan-gtk4: configure
	@$(call build,gtk4-asan,$(GTK4_ASAN_BUILD))
	@$(GTK4_ASAN_TESTS)
test-none: configure
	@$(call build,none,$(NONE_BUILD))
	@$(NONE_TESTS)

# The page and end-to-end layers of both toolkits, side by side.
test-layers: build build-gtk4
	@$(MAKE) --no-print-directory -j -O .layers .layers-gtk4

# One layer alone, against both toolkits where it runs against both.
test-unit: build build-gtk4
	@$(CTEST) $(BUILD) -L unit
	@$(CTEST) $(GTK4_BUILD) -L unit
test-integration: build build-gtk4
	@$(CTEST) $(BUILD) -L integration
	@$(CTEST) $(GTK4_BUILD) -L integration -LE fuzz
test-web: build
	@$(CTEST) $(BUILD) -L web
test-e2e: build build-gtk4
	@$(CTEST) $(BUILD) -L e2e
	@$(CTEST) $(GTK4_BUILD) -L e2e

bench: build
	@bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(GTK4_BUILD) $(ASAN_BUILD) $(GTK4_ASAN_BUILD) $(TSAN_BUILD) $(NONE_BUILD)
