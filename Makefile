# Entry points: make run | make test | make test SAN=1 | make test TSAN=1 | make test WERROR=1 (CI) | make bench |
# make fuzz (by hand only)
# Each target first installs the Debian packages the build needs, when any is missing.

PACKAGES := cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev libblas-dev \
            liblemon-dev nlohmann-json3-dev libcairo2-dev libpng-dev zlib1g-dev libfontconfig-dev fonts-dejavu-core ccache \
            clang-format

ifeq ($(SAN),1)
BUILD_DIR := build-san
# Each test file compiled alone here, so that one that builds only beside another is found.
CMAKE_FLAGS := -DQUARNEL_SANITIZE=ON -DQUARNEL_TEST_UNITY=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
else ifeq ($(TSAN),1)
BUILD_DIR := build-tsan
CMAKE_FLAGS := -DQUARNEL_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
else
BUILD_DIR := build
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
endif

# WERROR=1 (CI) makes every warning an error; it takes effect when a build folder is configured.
ifeq ($(WERROR),1)
CMAKE_FLAGS += -DQUARNEL_WERROR=ON
endif

RUN_PROGRAM ?= examples/lalonde.zuv
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# Configured once; afterwards Ninja re-runs CMake itself when a build file changes.
configure: deps
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

# The module, zuv and the tests; the benchmarks only under `make bench`.
build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what the example runs: the module and zuv.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target zuv
	@mkdir -p out/results  # the library of the example's output data set
	@$(BUILD_DIR)/zuv --out out $(RUN_PROGRAM); rc=$$?; \
	if [ $$rc -le 1 ]; then echo "zuv finished with exit status $$rc"; else echo "zuv failed with exit status $$rc"; exit $$rc; fi

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD_DIR) --target benchmarks -j $(JOBS)
	@bench/run-all $(BUILD_DIR)

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (fuzz/run).
FUZZ_SECONDS ?= 60
fuzz: deps
	@command -v clang++ >/dev/null || { SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq \
	  --no-install-recommends clang libclang-rt-14-dev; }
	@[ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
	  -DQUARNEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_statements fuzz_csv fuzz_sidecar
	@fuzz/run build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-san build-tsan build-fuzz out
