# What the README tells people to type. Each target first installs what the machine lacks.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build/default
SANITIZE_BUILD := build/sanitize

.PHONY: all deps build run test test-default test-sanitize bench clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake --preset default >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run.sh $(BUILD)

test-default: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: deps
	@cmake --preset sanitize >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@ctest --preset sanitize -j $(JOBS)

# The sanitizer run comes last, so the output ends with its summary.
test: test-default test-sanitize

clean:
	rm -rf build
