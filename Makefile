# Cantoria: `make demo` and `make test` do everything on a fresh Debian 12 machine; `make check`
# is the quick loop while working (see CONTRIBUTING.md).
SHELL := /bin/bash
BUILD ?= build/release
JOBS ?= $(shell nproc)
# Much of a test's time is spent waiting (message loops, audio threads, the standalone app):
# running twice as many tests as cores keeps the cores busy.
TEST_JOBS ?= $(shell echo $$(( $$(nproc) * 2 )))
DEMO_WAV ?= $(CURDIR)/build/cantoria-demo.wav

# Clones share compiler cache hits; JUCE's __DATE__ use would defeat the cache otherwise.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_SLOPPINESS := time_macros,include_file_mtime,include_file_ctime

CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps build demo-build demo install check test sanitizers fuzz-smoke fuzz validate bench banks assets windows release release-check clean

all: build

deps:
	@tools/install-deps.sh build

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only what the demo and the installed bundles need: no test or benchmark is compiled.
DEMO_TARGETS := Cantoria_VST3 Cantoria_LV2 Cantoria_Standalone cantoria-render

demo-build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)

install: demo-build
	cmake --install $(BUILD) --prefix "$(HOME)" > /dev/null
	@echo "Installed $(HOME)/.vst3/Cantoria.vst3 and $(HOME)/.lv2/Cantoria.lv2"

demo: install
	@$(BUILD)/tools/render/cantoria-render --output "$(DEMO_WAV)" > /dev/null
	@echo "Demo performance rendered to: $(DEMO_WAV)"

CLANG_FLAGS := -G Ninja -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22
FUZZ_SECONDS ?= 20

# The quick loop: builds and runs this build's tests, without the sanitizer builds, fuzzing or
# Windows. AREA picks one area's tests (its ctest label: effects, engine, plugin, editor, host,
# render, tools) and builds only their programs; TESTS narrows by name (a ctest -R pattern).
# A test whose tool is not installed reports itself skipped (`tools/install-deps.sh test`).
AREA ?=
TESTS ?=
check: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) $(if $(AREA),--target tests-$(AREA))
	ctest --test-dir $(BUILD) --output-on-failure -j $(TEST_JOBS) \
		$(if $(AREA),-L '^$(AREA)$$') $(if $(TESTS),-R '$(TESTS)')

# The full gate. The test packages come first: the configure step and the tests find what is
# installed. WERROR=ON makes a warning in our own code fail it (CANTORIA_WARNINGS_AS_ERRORS,
# also read by the sanitizer and 32-bit x86 builds). It stays off by default until every
# build, the clang ones included, has been seen without a warning.
WERROR ?= OFF
test: export CANTORIA_WARNINGS_AS_ERRORS := $(WERROR)
test:
	@tools/install-deps.sh build test
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCANTORIA_WARNINGS_AS_ERRORS=$(WERROR) > /dev/null
	@$(MAKE) --no-print-directory check AREA= TESTS=
	@$(MAKE) --no-print-directory sanitizers fuzz-smoke
	@platforms/windows/check.sh build/windows
	@echo "All tests passed."

# RealtimeSanitizer over the audio path and ThreadSanitizer over the cross-thread requests.
sanitizers:
	@tools/install-deps.sh build test
	@for s in realtime thread; do \
		cmake -S . -B build/$$s $(CLANG_FLAGS) -DCANTORIA_SANITIZER=$$s \
			-DCANTORIA_WARNINGS_AS_ERRORS=$${CANTORIA_WARNINGS_AS_ERRORS:-OFF} > /dev/null && \
		cmake --build build/$$s -j $(JOBS) && \
		ctest --test-dir build/$$s --output-on-failure || exit 1; \
	done

# A short fuzzing run of every fuzz target from its corpus; `make fuzz` runs longer.
fuzz-smoke:
	@tools/run-fuzzers.sh build/fuzzer $(FUZZ_SECONDS) 1

fuzz:
	@tools/install-deps.sh build test
	@tools/run-fuzzers.sh build/fuzzer 600

# Steinberg's VST3 validator, pluginval and lv2lint over the built bundles, when the shared
# validators sit beside the checkout (../shared/tools/validators); skipped, and said so, when not.
validate: build
	@tools/install-deps.sh test
	@tools/validate.sh $(BUILD)

# FluidSynth and its soundfont are only the yardstick the engine benchmark compares against.
bench: build
	@tools/install-deps.sh banks
	@tools/run-benchmarks.sh $(BUILD)

# The 32-bit and 64-bit Windows VST3 modules, cross-compiled with MinGW-w64.
windows:
	@platforms/windows/build.sh build/windows

# Every download of a release in dist/ (the Windows installer and zip, the Debian package, the
# Linux tarball, the guide, checksums), then each installed and removed as its user would:
# the installer under wine, the package in a fresh Debian 12 root, the tarball in a scratch home.
release:
	@tools/release/make-release.sh dist
	@$(MAKE) --no-print-directory release-check

release-check:
	@tools/release/check-release.sh dist

# Regenerates resources/banks; previews and spectrograms land in build/make-banks/preview.
banks:
	@tools/install-deps.sh build banks
	@tools/make-banks.sh

assets:
	@tools/install-deps.sh assets
	@tools/assets/make_all.sh

clean:
	rm -rf build
