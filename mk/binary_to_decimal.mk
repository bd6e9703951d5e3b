# `make decimal128-long`: the exact digit conversion of every real kind
# against quadmath_snprintf and snprintf on some ten million values (random
# patterns in and beyond its range, exact ties, neighbours of powers of ten),
# with a new seed each run.  `make test` runs 40000 per population.
#   make decimal128-long DECIMAL128_SEED=1234    repeat a run

.PHONY: decimal128-long

DECIMAL128_COUNT ?= 2500000
DECIMAL128_SEED ?= $(shell date +%s)

decimal128-long: build
	@echo "decimal128: $(DECIMAL128_COUNT) values per population, seed $(DECIMAL128_SEED)"
	QUADLIST_DECIMAL128_COUNT=$(DECIMAL128_COUNT) QUADLIST_DECIMAL128_SEED=$(DECIMAL128_SEED) \
	  $(BUILD)/bin/decimal128_test --gtest_brief=1
