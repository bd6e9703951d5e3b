# `make sanitize`: the whole test suite on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (gcc), in $(SAN_BUILD).  Any report fails the
# test that caused it: undefined behaviour aborts instead of continuing, and a
# leak at exit is a failure.  Fully static programs cannot carry ASan, so the
# programs are linked dynamically there.  QUADLIST_SANITIZED=ON lets the few
# tests whose meaning depends on uninstrumented code skip with a reason.
SAN_BUILD ?= build-sanitize
SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
# allocator_may_return_null: the run-time reports exhausted memory itself, and
# its tests provoke that with impossible sizes.  exitcode 86: a report ends
# the program with a status that no test expects of it (1 is the run-time's own
# status for an operating-system failure).
# QUADLIST_SANITIZED=1 tells the tests at run time.
SAN_ENV := QUADLIST_SANITIZED=1 ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:exitcode=86:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86

.PHONY: sanitize

$(SAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
	  -DCMAKE_C_FLAGS="$(SAN_FLAGS)" -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" \
	  -DQUADLIST_STATIC_PROGRAMS=OFF -DQUADLIST_SANITIZED=ON

sanitize: $(SAN_BUILD)/CMakeCache.txt
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && env $(SAN_ENV) ctest --output-on-failure -j $(JOBS)
