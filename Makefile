# Top-level commands. Everything goes through CMake + Ninja in build folders.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_BENCH ?= build-release
BUILD_PACKAGE ?= build-package
JOBS       ?= $(shell nproc)
WERROR     ?= $(if $(CI),ON,OFF)
CMAKE_ARGS ?=

.PHONY: all deps configure build test test-asan bench demo fuzz package clean

all: build

deps:
	@bash scripts/install-deps.sh

# The test build favours compile time (two cores build everything): no
# optimisation, no debug information; benchmarks use their own Release build.
configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 -DCMAKE_C_FLAGS_DEBUG=-g0 -DKAVEX_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Every test: unit, integration and desktop (the desktop label runs under Xvfb).
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Unit and integration suites built with AddressSanitizer and UBSan. Line
# tables only (-g1) keep the reports' file and line while the build stays
# close to the test build's cost; ccache serves both. Leak reports of
# libraries' own process-long caches are suppressed (fuzz/lsan.supp, shared
# with the fuzz targets); nothing of ours is.
ASAN_FLAGS ?= -g1
test-asan: deps
	@cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$(ASAN_FLAGS)" -DCMAKE_C_FLAGS_DEBUG="$(ASAN_FLAGS)" -DKAVEX_SANITIZE=ON -DKAVEX_WERROR=$(WERROR) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)
	@cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
		ctest --output-on-failure -j $(JOBS) -L 'unit|integration' --timeout 600

bench: deps
	@cmake -S . -B $(BUILD_BENCH) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD_BENCH) -j $(JOBS) --target benchmarks
	@bash scripts/run-bench.sh $(BUILD_BENCH)

demo: build
	@bash scripts/demo.sh $(BUILD)

# Debian packages (kavex, kavex-dev; names from cmake/KavexSettings.cmake) of
# a Release tree built with the distribution's hardening flags, into
# $(BUILD_PACKAGE)/packages. The tests and benchmarks are left out of that tree,
# and so is debug information, which the packages strip anyway.
NO_DEBUG_INFO = sed -E 's/(^| )-g( |$$)/ /g'
package: deps
	@cmake -S . -B $(BUILD_PACKAGE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF \
		-DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CFLAGS | $(NO_DEBUG_INFO)) $$(dpkg-buildflags --get CPPFLAGS)" \
		-DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS | $(NO_DEBUG_INFO)) $$(dpkg-buildflags --get CPPFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
		-DCMAKE_SHARED_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
		-DCMAKE_MODULE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD_PACKAGE) -j $(JOBS)
	@cd $(BUILD_PACKAGE) && cpack -B packages >/dev/null
	@ls -1 $(BUILD_PACKAGE)/packages/*.deb

FUZZ_SECONDS ?= 60
fuzz: deps
	@bash scripts/run-fuzz.sh $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_BENCH) $(BUILD_PACKAGE) build-fuzz
