# The two everyday commands: `make run` and `make test`.  Each first makes
# sure the packages it needs are installed (tools/install-deps.sh).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# No "Entering directory" lines from the makes below, no "Built target" line
# per target from CMake's.
MAKEFLAGS += --no-print-directory
CMAKE_CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TARGET_MESSAGES=OFF --log-level=WARNING

.PHONY: all configure build run test clean

all: build

$(BUILD)/CMakeCache.txt:
	@sh tools/install-deps.sh run
	@$(CMAKE_CONFIGURE)

configure: $(BUILD)/CMakeCache.txt

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds the demonstration alone, then runs it.
run: configure
	@sh tools/install-deps.sh run
	@cmake --build $(BUILD) -j $(JOBS) --target quaddemo
	@$(BUILD)/bin/quaddemo

test: configure
	@sh tools/install-deps.sh test $(BUILD)
	@cmake --build $(BUILD) -j $(JOBS)
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# Further targets (benchmarks, sanitizers, fuzzing, install, the Windows
# build) live in fragments of their own.
-include $(sort $(wildcard mk/*.mk))
