# `make decimal-to-binary-long`: decimal to binary against the exact
# reference on a million random texts and a million random midpoints (each
# at, a digit above and a digit below) per kind, over every kind's whole
# range, on D2B_THREADS threads, with a new seed each run.
#   make decimal-to-binary-long D2B_SEED=1234    repeat a run

.PHONY: decimal-to-binary-long

D2B_COUNT ?= 1000000
D2B_SEED ?= $(shell date +%s)
D2B_THREADS ?= 4

decimal-to-binary-long: build
	@echo "decimal to binary: $(D2B_COUNT) texts and midpoints per kind, seed $(D2B_SEED)"
	QUADLIST_D2B_COUNT=$(D2B_COUNT) QUADLIST_D2B_SEED=$(D2B_SEED) QUADLIST_D2B_THREADS=$(D2B_THREADS) \
	  $(BUILD)/bin/decimal_to_binary_test --gtest_brief=1 --gtest_filter='*Random*'
