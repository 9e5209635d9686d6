# Set-up and everyday commands; see README.md.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
SAMPLE_DIR := $(BUILD_DIR)/sample
TEST_MEDIA_DIR := $(BUILD_DIR)/testmedia
# CI builds with warnings as errors (WERROR=ON); a developer's build need not.
WERROR ?= OFF
# Where the kiosk session's entry is installed: under the prefix, but for
# `make install`, which puts it where display managers read it.
XSESSIONS_DIR ?= share/xsessions
CMAKE_FLAGS = -G Ninja -DVIDEOPLAYER_WERROR=$(WERROR) -DVIDEOPLAYER_XSESSIONS_DIR=$(XSESSIONS_DIR)
# The sanitizer trees build the player and its tests, not the benchmarks, and
# leave out the tests of what does not depend on how the code is compiled
# (the package, the house style, the tools): the plain suite runs those.
SAN_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DVIDEOPLAYER_BENCH=OFF
SAN_CTEST := -LE 'package|style|tools'

# ctest in the current folder, then the list of what skipped and why; the
# status is ctest's. $(1): extra environment, $(2): extra ctest arguments.
# The end-to-end scripts mostly wait for the player and their X servers: each
# takes one of three slots a core has (tests/CMakeLists.txt), every other
# test all three, so that they fill the cores the others leave idle.
CTEST_SLOTS = $$(($(JOBS) * 3))
run_ctest = printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "0", "slots": %s}]}]}\n' \
	$(CTEST_SLOTS) >ctest-resources.json; \
	$(1) ctest --output-on-failure -j $(CTEST_SLOTS) --resource-spec-file ctest-resources.json \
	--output-junit ctest-junit.xml $(2); \
	status=$$?; python3 $(CURDIR)/tools/skip-report.py ctest-junit.xml; exit $$status

.PHONY: all deps display configure build run test test-sanitize test-tsan deb install screenshot sample testmedia bench format clean

all: build

deps:
	@tools/setup-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

sample: deps
	@tools/make-clips.sh $(SAMPLE_DIR) >/dev/null

testmedia: deps
	@tools/make-clips.sh $(TEST_MEDIA_DIR) >/dev/null

# The display is asked for before anything is installed or built (also
# under make -j, which would start prerequisites side by side).
run: display
	@$(MAKE) --no-print-directory build sample
	@cd $(SAMPLE_DIR) && exec ../videoplayer

display:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
		echo "videoplayer needs a display: no DISPLAY or WAYLAND_DISPLAY is set."; exit 1; fi

test: build testmedia
	@cd $(BUILD_DIR) && $(call run_ctest)

# The whole suite built with AddressSanitizer and UBSan, in its own tree.
# Leak checking is off: Qt and the drivers keep process-lifetime caches.
SAN_DIR := build-sanitize
test-sanitize: deps
	@cmake -S . -B $(SAN_DIR) $(CMAKE_FLAGS) $(SAN_FLAGS) -DVIDEOPLAYER_SANITIZE=ON >/dev/null
	@cmake --build $(SAN_DIR) -j $(JOBS)
	@tools/make-clips.sh $(SAN_DIR)/testmedia >/dev/null
	@cd $(SAN_DIR) && $(call run_ctest,ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1,$(SAN_CTEST))

# The whole suite built with ThreadSanitizer, in its own tree. Qt, libmpv
# and FFmpeg are not built with it: tests/tsan.supp says what is left out of
# them, and why. halt_on_error: a report fails the test that made it.
TSAN_DIR := build-tsan
TSAN_OPTIONS := suppressions=$(CURDIR)/tests/tsan.supp ignore_noninstrumented_modules=1 \
	halt_on_error=1 second_deadlock_stack=1
test-tsan: deps
	@cmake -S . -B $(TSAN_DIR) $(CMAKE_FLAGS) $(SAN_FLAGS) -DVIDEOPLAYER_TSAN=ON >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS)
	@tools/make-clips.sh $(TSAN_DIR)/testmedia >/dev/null
	@cd $(TSAN_DIR) && $(call run_ctest,TSAN_OPTIONS="$(TSAN_OPTIONS)",$(SAN_CTEST))

# A Debian package of the player, in build/.
deb: build
	@cd $(BUILD_DIR) && cpack -G DEB

# The session's entry goes where display managers read it, whatever the
# prefix; `cmake --install build --prefix P` alone keeps it under P.
install: XSESSIONS_DIR = /usr/share/xsessions
install: build
	@cmake --install $(BUILD_DIR)

# The README's screenshot, made by the real player on a private Xvfb.
screenshot: build sample
	@python3 tools/screenshot.py $(BUILD_DIR)/videoplayer $(SAMPLE_DIR) docs/screenshot.png

format:
	@clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')

clean:
	rm -rf $(BUILD_DIR)
