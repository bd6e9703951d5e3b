# `make test-clang`: the whole project built by clang 14 in $(CLANG_BUILD),
# and every test run on that build, as `make test` does with gcc.
#   make clang-build    only build
CLANG_BUILD ?= build-clang
CLANG_CC ?= clang-14
CLANG_CXX ?= clang++-14

.PHONY: test-clang clang-build

$(CLANG_BUILD)/CMakeCache.txt:
	@sh tools/install-deps.sh clang
	@cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=$(CLANG_CC) -DCMAKE_CXX_COMPILER=$(CLANG_CXX) \
	  -DCMAKE_TARGET_MESSAGES=OFF --log-level=WARNING

clang-build: $(CLANG_BUILD)/CMakeCache.txt
	@cmake --build $(CLANG_BUILD) -j $(JOBS)

test-clang: clang-build
	@cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)
