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

# How each sanitizer's tests run.
# Kernels that randomise more address bits than this ThreadSanitizer's
# memory layout allows would stop it at start: no randomisation there.
TSAN_RUN := TSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/tsan.supp setarch $$(uname -m) -R
ASAN_RUN := G_SLICE=always-malloc ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp UBSAN_OPTIONS=print_stacktrace=1
CTEST := ctest -j $(JOBS) --output-on-failure --test-dir

.PHONY: all deps configure build build-gtk4 run test check-style test-tsan test-asan test-asan-gtk4 \
  sanitizer-builds test-sanitized test-layers test-layers-gtk3 test-layers-gtk4 \
  test-unit test-integration test-web test-e2e bench clean

all: build

deps:
	@tools/install-deps
	@if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then \
	  npm ci --no-audit --no-fund --loglevel=error; fi

configure: deps
	@tools/make-test-ca $(CERTS)
	@cmake -S . -B $(BUILD) $(TEST_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The same tests, built against the second Linux toolkit.
build-gtk4: configure
	@cmake -S . -B $(GTK4_BUILD) $(TEST_FLAGS) $(GTK4) >/dev/null
	@cmake --build $(GTK4_BUILD) -j $(JOBS)

# The client alone: a newcomer's first `make run` need not build the tests.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillon
	@tools/run-demo $(BUILD)

# Every layer against both toolkits, but the page scripts and the package,
# which the toolkit does not change: those run once, from the GTK 3 build.
# The unit and integration layers run under AddressSanitizer + UBSan (with
# leak checking) for both toolkits and under ThreadSanitizer for GTK 3,
# whose loop and threads the GTK 4 backend shares; the end-to-end layer
# runs against each toolkit's normal build.
#
# Builds take every core, so they go one after the other. The sanitizers'
# tests and the style check then run side by side (-O keeps each one's
# output together), and last the page and end-to-end layers of both
# toolkits: the end-to-end layer's real X servers and window managers are
# not made to share the machine with the sanitizer builds.
test: build build-gtk4
	@$(MAKE) --no-print-directory sanitizer-builds
	@$(MAKE) --no-print-directory -j -O check-style test-sanitized
	@$(MAKE) --no-print-directory -j -O test-layers-gtk3 test-layers-gtk4

# clang-format has nothing to change and clang-tidy nothing to report, for
# either toolkit's files.
check-style: build build-gtk4
	@tools/check-style $(BUILD) $(GTK4_BUILD)

sanitizer-builds: configure
	@cmake -S . -B $(TSAN_BUILD) $(TEST_FLAGS) $(TSAN) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@cmake -S . -B $(ASAN_BUILD) $(TEST_FLAGS) $(ASAN) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cmake -S . -B $(GTK4_ASAN_BUILD) $(TEST_FLAGS) $(ASAN) $(GTK4) >/dev/null
	@cmake --build $(GTK4_ASAN_BUILD) -j $(JOBS)

# The sanitizers' runs of builds already made, side by side.
test-sanitized:
	@$(MAKE) --no-print-directory -j -O run-tsan run-asan run-asan-gtk4

.PHONY: run-tsan run-asan run-asan-gtk4
run-tsan:
	@$(TSAN_RUN) $(CTEST) $(TSAN_BUILD) -L 'unit|integration'
run-asan:
	@$(ASAN_RUN) $(CTEST) $(ASAN_BUILD) -L 'unit|integration'
# The fuzz targets take what pages and the network feed the portable
# parsers, the same in either toolkit's build: they run in GTK 3's.
run-asan-gtk4:
	@$(ASAN_RUN) $(CTEST) $(GTK4_ASAN_BUILD) -L 'unit|integration' -LE fuzz

# One sanitizer alone, built and run.
test-tsan: configure
	@cmake -S . -B $(TSAN_BUILD) $(TEST_FLAGS) $(TSAN) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@$(MAKE) --no-print-directory run-tsan
test-asan: configure
	@cmake -S . -B $(ASAN_BUILD) $(TEST_FLAGS) $(ASAN) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@$(MAKE) --no-print-directory run-asan
test-asan-gtk4: configure
	@cmake -S . -B $(GTK4_ASAN_BUILD) $(TEST_FLAGS) $(ASAN) $(GTK4) >/dev/null
	@cmake --build $(GTK4_ASAN_BUILD) -j $(JOBS)
	@$(MAKE) --no-print-directory run-asan-gtk4

test-layers: build build-gtk4
	@$(MAKE) --no-print-directory -j -O test-layers-gtk3 test-layers-gtk4
test-layers-gtk3:
	@$(CTEST) $(BUILD) -L 'web|e2e|packaging'
test-layers-gtk4:
	@$(CTEST) $(GTK4_BUILD) -L e2e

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
