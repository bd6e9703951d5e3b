# The Linux build for 64-bit Arm, cross-compiled with Debian's aarch64
# compilers, and its test set under qemu-aarch64:
#   make aarch64        install what is missing, build, run the tests
#   make aarch64-build  only build build-aarch64/bin/quaddemo, quadfmt, bt_child
# The tests compare with the build of this machine in $(BUILD).
ARM_BUILD ?= build-aarch64

.PHONY: aarch64 aarch64-deps aarch64-build aarch64-reference

aarch64-deps:
	sh tools/install-aarch64-deps.sh

$(ARM_BUILD)/CMakeCache.txt: | aarch64-deps
	cmake -S . -B $(ARM_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo

aarch64-build: aarch64-deps $(ARM_BUILD)/CMakeCache.txt
	cmake --build $(ARM_BUILD) -j $(JOBS) --target quaddemo quadfmt bt_child

aarch64-reference: configure
	cmake --build $(BUILD) -j $(JOBS) --target quaddemo quadfmt bt_child

aarch64: aarch64-build aarch64-reference
	python3 tests/aarch64/run.py --target $(ARM_BUILD)/bin --reference $(BUILD)/bin
