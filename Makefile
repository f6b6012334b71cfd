# The README's verbs. Each one installs what it needs first, so a fresh
# Debian 12 machine needs nothing but `make run` or `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CERTS := $(abspath $(BUILD))/test-ca
JOBS ?= $(shell nproc)
# Test and demo builds talk to the bundled fixture site as https://quillon.test.
TEST_FLAGS := -G Ninja -DQUILLON_SITE_ORIGIN=https://quillon.test -DQUILLON_EXTRA_ROOT_CA=$(CERTS)/ca.pem -DQUILLON_WERROR=ON

.PHONY: all deps configure build run test check-style test-tsan test-asan test-layers test-unit test-integration test-web test-e2e bench clean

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

# The client alone: a newcomer's first `make run` need not build the tests.
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target quillon
	@tools/run-demo $(BUILD)

# Unit and integration tests under ThreadSanitizer and under AddressSanitizer
# + UBSan (with leak checking), then the page and end-to-end layers against
# the normal build. One after the other: the end-to-end layer's real X
# servers and window manager are not made to share the machine with two
# sanitizer builds.
test: build
	@$(MAKE) --no-print-directory check-style test-tsan test-asan test-layers

# clang-format has nothing to change and clang-tidy nothing to report.
check-style: build
	@tools/check-style $(BUILD)

test-tsan:
	@cmake -S . -B $(TSAN_BUILD) $(TEST_FLAGS) -DQUILLON_SANITIZE=thread >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@# Kernels that randomise more address bits than this ThreadSanitizer's
	@# memory layout allows would stop it at start: no randomisation here.
	@TSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/tsan.supp setarch $$(uname -m) -R \
	  ctest --test-dir $(TSAN_BUILD) -L 'unit|integration' -j $(JOBS) --output-on-failure

test-asan:
	@cmake -S . -B $(ASAN_BUILD) $(TEST_FLAGS) -DQUILLON_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@G_SLICE=always-malloc ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) -L 'unit|integration' -j $(JOBS) --output-on-failure

test-layers:
	@ctest --test-dir $(BUILD) -L 'web|e2e|packaging' -j $(JOBS) --output-on-failure

test-unit: build
	@ctest --test-dir $(BUILD) -L unit -j $(JOBS) --output-on-failure
test-integration: build
	@ctest --test-dir $(BUILD) -L integration -j $(JOBS) --output-on-failure
test-web: build
	@ctest --test-dir $(BUILD) -L web -j $(JOBS) --output-on-failure
test-e2e: build
	@ctest --test-dir $(BUILD) -L e2e -j $(JOBS) --output-on-failure

bench: build
	@bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
