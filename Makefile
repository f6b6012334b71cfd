# The README's verbs. Each one installs what it needs first, so a fresh
# Debian 12 machine needs nothing but `make run` or `make test`.
BUILD ?= build
GTK4_BUILD ?= build-gtk4
ASAN_BUILD ?= build-asan
GTK4_ASAN_BUILD ?= build-gtk4-asan
TSAN_BUILD ?= build-tsan
CERTS := $(abspath $(BUILD))/test-ca
JOBS ?= $(shell nproc)
# Test and demo builds talk to the bundled fixture site as https://quillon.test.
TEST_FLAGS := -G Ninja -DQUILLON_SITE_ORIGIN=https://quillon.test -DQUILLON_EXTRA_ROOT_CA=$(CERTS)/ca.pem -DQUILLON_WERROR=ON
GTK4 := -DQUILLON_BACKEND=gtk4
ASAN := -DQUILLON_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
TSAN := -DQUILLON_SANITIZE=thread

CTEST := ctest -j $(JOBS) --output-on-failure --test-dir
# Kernels that randomise more address bits than this ThreadSanitizer's
# memory layout allows would stop it at start: no randomisation there.
TSAN_RUN := TSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/tsan.supp setarch $$(uname -m) -R
ASAN_RUN := G_SLICE=always-malloc ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp UBSAN_OPTIONS=print_stacktrace=1

.PHONY: all deps configure configure-gtk4 build build-gtk4 run test check-style test-tsan test-asan test-asan-gtk4 \
  test-layers test-unit test-integration test-web test-e2e bench clean

all: build

deps:
	@tools/install-deps
	@if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then \
	  npm ci --no-audit --no-fund --loglevel=error; fi

configure: deps
	@tools/make-test-ca $(CERTS)
	@cmake -S . -B $(BUILD) $(TEST_FLAGS) >/dev/null

# The same client and tests on the second Linux toolkit.
configure-gtk4: configure
	@cmake -S . -B $(GTK4_BUILD) $(TEST_FLAGS) $(GTK4) >/dev/null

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
# layers run against the normal builds.
#
# The five builds go one after the other, each on every core, the longest
# test runs' builds first. Each sanitizer's tests start as soon as their
# build is done, and the style check (which needs only the normal builds'
# flags) at once, beside the builds still going. -O keeps each one's output
# together. The page and end-to-end layers come last, on their own: their
# real X servers and window managers do not share the machine with the
# builds and the sanitizer runs.
test: configure-gtk4
	@$(MAKE) --no-print-directory -j -O PIPELINE=1 .style .asan-run .asan-gtk4-run .tsan-run .gtk4-build
	@$(MAKE) --no-print-directory -j -O .layers .layers-gtk4

# The steps of `test`, which also serve the verbs below. In `test` the
# builds form one line, in this order.
ifdef PIPELINE
.asan-gtk4-build: | .asan-build
.tsan-build: | .asan-gtk4-build
.gtk3-build: | .tsan-build
.gtk4-build: | .gtk3-build
endif
.PHONY: .style .asan-build .asan-gtk4-build .tsan-build .gtk3-build .gtk4-build .asan-run .asan-gtk4-run \
  .tsan-run .layers .layers-gtk4
.style:
	@tools/check-style $(BUILD) $(GTK4_BUILD)
.asan-build:
	@cmake -S . -B $(ASAN_BUILD) $(TEST_FLAGS) $(ASAN) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
.asan-gtk4-build:
	@cmake -S . -B $(GTK4_ASAN_BUILD) $(TEST_FLAGS) $(ASAN) $(GTK4) >/dev/null
	@cmake --build $(GTK4_ASAN_BUILD) -j $(JOBS)
.tsan-build:
	@cmake -S . -B $(TSAN_BUILD) $(TEST_FLAGS) $(TSAN) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
.gtk3-build:
	@cmake --build $(BUILD) -j $(JOBS)
.gtk4-build:
	@cmake --build $(GTK4_BUILD) -j $(JOBS)
.asan-run: .asan-build
	@$(ASAN_RUN) $(CTEST) $(ASAN_BUILD) -L 'unit|integration'
# The fuzz targets take what pages and the network feed the portable
# parsers, the same whichever toolkit links them: they run in GTK 3's. So
# does the bridge flood, the suite's longest test, whose transport both
# toolkits compile from one source: GTK 4 runs its bridge under the
# sanitizers in the integration tests, and the flood without them in its
# end-to-end layer.
# GDK 4 sets up OpenGL as it opens the display; through EGL, Mesa leaks an
# allocation from a driver it unloads again, where no suppression can name
# it: GDK takes GLX instead.
.asan-gtk4-run: .asan-gtk4-build
	@GDK_DEBUG=gl-glx $(ASAN_RUN) $(CTEST) $(GTK4_ASAN_BUILD) -L 'unit|integration' -LE fuzz -E '^e2e\.test_bridge_flood$$'
.tsan-run: .tsan-build
	@$(TSAN_RUN) $(CTEST) $(TSAN_BUILD) -L 'unit|integration'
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

# One sanitizer's build and run alone.
test-tsan: configure
	@$(MAKE) --no-print-directory .tsan-run
test-asan: configure
	@$(MAKE) --no-print-directory .asan-run
test-asan-gtk4: configure
	@$(MAKE) --no-print-directory .asan-gtk4-run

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
	rm -rf $(BUILD) $(GTK4_BUILD) $(ASAN_BUILD) $(GTK4_ASAN_BUILD) $(TSAN_BUILD)
