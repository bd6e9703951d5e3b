# `make binary-to-decimal-long`: every binary-to-decimal conversion against
# the exact reference on a million random patterns over the whole range and a
# million exact ties (each with its neighbours) per format, and the shortest
# digits of a million x87 extended and binary128 patterns, with a new seed
# each run.  `make test` runs 2000 of each.
#   make binary-to-decimal-long B2D_SEED=1234    repeat a run

.PHONY: binary-to-decimal-long

B2D_COUNT ?= 1000000
B2D_SEED ?= $(shell date +%s)

binary-to-decimal-long: build
	@echo "binary to decimal: $(B2D_COUNT) patterns and ties per format, seed $(B2D_SEED)"
	cd $(BUILD) && QUADLIST_B2D_COUNT=$(B2D_COUNT) QUADLIST_B2D_SEED=$(B2D_SEED) \
	  ctest -L binary_to_decimal -j $(JOBS) --output-on-failure --timeout 0
