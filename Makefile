# The one entry point: `make test`, `make run ARGS="..."`, `make install`.
# Each target installs the Debian packages it needs when they are missing.

BUILD_DIR     ?= build
ASAN_DIR      ?= build-asan
BUILD_TYPE    ?= RelWithDebInfo
WERROR        ?= OFF
ARGS          ?=
PREFIX        ?= /usr/local
JOBS          ?= $(shell nproc)

BUILD_DEPS := cmake ninja-build g++ pkg-config libcurl4-openssl-dev libtag1-dev \
              libutf8proc-dev liburiparser-dev libfmt-dev rapidjson-dev libpugixml-dev \
              shared-mime-info media-types
TEST_DEPS  := libgtest-dev libgmock-dev libcpp-httplib-dev nlohmann-json3-dev zlib1g-dev openssl valgrind
BENCH_DEPS := libbenchmark-dev libsimdjson-dev nlohmann-json3-dev hyperfine ffmpeg libxml2-dev python3-lxml libimage-exiftool-perl python3-mutagen time
# libFuzzer needs clang; clang 16 is the first that takes GCC 12's <expected>.
FUZZ_DEPS  := clang-16 libclang-rt-16-dev libexpat1-dev
FUZZ_DIR     ?= fuzz-build
FORMAT_DEPS := clang-format
FUZZ_SECONDS ?= 60

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

define ensure_packages
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed$$' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing </dev/null; \
	fi
endef

.PHONY: all deps test-deps build test run install sanitize test-sanitize bench fuzz fuzz-ci package format check-format clean

all: build

deps:
	$(call ensure_packages,$(BUILD_DEPS))

test-deps: deps
	$(call ensure_packages,$(TEST_DEPS))

CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVANTILE_WERROR=$(WERROR)

# The program alone needs only the build packages: a build directory made by
# `make build` leaves the tests out. `make test` turns them on in the same
# directory, so both targets share one set of objects; once on, they stay on.
$(BUILD_DIR)/build.ninja:
	$(CONFIGURE) -DBUILD_TESTING=OFF

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) --target vantile -j $(JOBS)

test: test-deps
	$(CONFIGURE) -DBUILD_TESTING=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	./$(BUILD_DIR)/vantile $(ARGS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

test-sanitize: test-deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTILE_SANITIZE=ON -DVANTILE_WERROR=$(WERROR) -DBUILD_TESTING=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

bench: test-deps
	$(call ensure_packages,$(BENCH_DEPS))
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTILE_BENCH=ON -DBUILD_TESTING=ON
	cmake --build build-bench -j $(JOBS)
	@echo "vantile against the fair floor (the other benchmarks: bench/*/run.sh):"
	bench/floor/run.sh build-bench

# A Debian package (build/vantile_<version>_<arch>.deb) of the program, its
# manual page and its legal notices.
package: build
	$(call ensure_packages,dpkg-dev fakeroot)
	cd $(BUILD_DIR) && cpack -G DEB

# Fuzz targets (fuzz/): the libraries instrumented for libFuzzer with the
# address and undefined-behaviour sanitizers, in a build of their own.
fuzz: deps
	$(call ensure_packages,$(FUZZ_DEPS))
	CC=clang-16 CXX=clang++-16 cmake -S fuzz -B $(FUZZ_DIR) -G Ninja
	cmake --build $(FUZZ_DIR) --target fuzz_targets -j $(JOBS)

# Every fuzz target on its corpus for FUZZ_SECONDS each; fails on a finding.
fuzz-ci: fuzz
	fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

format:
	$(call ensure_packages,$(FORMAT_DEPS))
	find src tests bench fuzz -name '*.[ch]pp' | xargs clang-format -i

check-format:
	$(call ensure_packages,$(FORMAT_DEPS))
	find src tests bench fuzz -name '*.[ch]pp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) build-bench $(FUZZ_DIR)
