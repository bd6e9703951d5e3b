# `make verify-conversions`: the proof, for every exponent of every format,
# that the table-driven conversions round right or hand the case to their
# exact test (tests/verify/verify_conversions.cpp); `make test` runs it too.
# `make binary32-exhaustive`: every one of the 2^32 binary32 patterns through
# list editing and the binary-to-decimal core against an exact reference, on
# B32_THREADS threads.

.PHONY: verify-conversions binary32-exhaustive

# The proof takes VERIFY_THREADS threads (2 by default), the exhaustive check
# B32_THREADS (4).
VERIFY_THREADS ?= 2
B32_THREADS ?= 4

verify-conversions: configure
	@cmake --build $(BUILD) -j $(JOBS) --target verify_conversions
	@$(BUILD)/bin/verify_conversions $(VERIFY_THREADS)

binary32-exhaustive: configure
	@cmake --build $(BUILD) -j $(JOBS) --target binary32_exhaustive
	@$(BUILD)/bin/binary32_exhaustive $(B32_THREADS)
