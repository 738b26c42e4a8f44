# What the README tells people to type. Each target first installs what the machine lacks.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build/default
# A test that hangs fails by name after this many seconds instead of holding the run.
TEST_TIMEOUT ?= 600
SANITIZE_BUILD := build/sanitize
WINDOWS_BUILD := build/windows
PACKAGE_BUILD := build/package
# No "Entering directory" lines from the builds below.
MAKEFLAGS += --no-print-directory

.PHONY: all deps build run test test-default test-windows test-package test-sanitize test-tsan bench fuzz package clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Only the program itself, so the window opens without waiting for the tests to build.
run: deps
	@cmake --preset default >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tempalor
	@bash scripts/run.sh $(BUILD)

test-default: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

# The Windows core and command-line tool, cross-built and run under Wine.
test-windows: deps
	@cmake --preset windows >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@ctest --preset windows -j $(JOBS) --timeout $(TEST_TIMEOUT)

test-sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@ctest --preset sanitize -j $(JOBS) --timeout $(TEST_TIMEOUT)

# The runs on several threads (parallel batch, read-ahead, --jobs) under ThreadSanitizer.
test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS) --timeout $(TEST_TIMEOUT)

# The packages as they are shipped, checked by lintian.
test-package: package
	@bash scripts/check-package.sh $(PACKAGE_BUILD)

# The sanitizer run comes last, so the output ends with its summary.
test: test-default test-windows test-package test-tsan test-sanitize

# libFuzzer needs clang, which only this target installs: make fuzz FUZZ_SECONDS=600
FUZZ_SECONDS ?= 60
FUZZ_BUILD := build/fuzz
fuzz:
	@bash scripts/install-deps.sh clang libclang-rt-14-dev
	@cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Debian packages through dpkg-buildpackage (build/package), then the Windows installer and
# zip (build/windows):
# sudo apt-get install ./build/package/tempalor_*.deb ./build/package/tempalor-cli_*.deb
package: deps
	@bash scripts/build-package.sh $(PACKAGE_BUILD) $(JOBS)

# One table of figures side by side; the figures are ratios, so a noisy machine still compares.
# make bench BENCH_ARGS=--cli=/bin/true shows that a program writing nothing fails it.
bench: deps
	@cmake --preset default >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tempalor_bench >/dev/null
	@$(BUILD)/bench/tempalor_bench $(BENCH_ARGS)

clean:
	rm -rf build
