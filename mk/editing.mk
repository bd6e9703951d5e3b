# `make exactness-long`: real and complex editing of random bit patterns of
# every kind against the exact reference, a million items per kind (half real,
# half complex; EXACTNESS_COUNT per class).  `make test` runs 2500 per class.

.PHONY: exactness-long

EXACTNESS_COUNT ?= 500000
EXACTNESS_SEED ?= $(shell date +%s)

exactness-long: build
	python3 tests/editing/exactness.py $(BUILD)/bin/edit_items \
	  --count $(EXACTNESS_COUNT) --seed $(EXACTNESS_SEED) --jobs $(JOBS)
