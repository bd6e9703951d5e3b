# The Linux builds for other processors, cross-compiled with Debian's cross
# compilers and tested under user-mode emulation against this machine's build
# in $(BUILD):
#   make aarch64          64-bit Arm (little-endian), in build-aarch64
#   make s390x            IBM Z (big-endian), in build-s390x
#   make ARCH-build       only build the programs the tests run, in
#                         build-ARCH/bin
# Each first installs its cross compiler and qemu-user when missing.
QEMU_ARCHES := aarch64 s390x

.PHONY: qemu-reference $(QEMU_ARCHES) $(addsuffix -deps,$(QEMU_ARCHES)) \
  $(addsuffix -build,$(QEMU_ARCHES))

qemu-reference: configure
	cmake --build $(BUILD) -j $(JOBS) --target quaddemo quadfmt bt_child value_child

define QEMU_TARGET
$(1)-deps:
	sh tools/install-qemu-deps.sh $(1)

build-$(1)/CMakeCache.txt: | $(1)-deps
	cmake -S . -B build-$(1) -DCMAKE_TOOLCHAIN_FILE=cmake/$(1)-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(1)-build: $(1)-deps build-$(1)/CMakeCache.txt
	cmake --build build-$(1) -j $(JOBS) --target quaddemo quadfmt bt_child value_child

$(1): $(1)-build qemu-reference
	python3 tests/qemu/run.py --arch $(1) --target build-$(1)/bin --reference $(BUILD)/bin
endef
$(foreach a,$(QEMU_ARCHES),$(eval $(call QEMU_TARGET,$(a))))
