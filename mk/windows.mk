# The 32-bit Windows console build, cross-compiled with mingw-w64, and its
# test set under Wine:
#   make windows        install what is missing, build, run the tests
#   make windows-build  only build build-win/bin/quaddemo.exe and quadfmt.exe
# The tests compare with the Linux build in $(BUILD).
WIN_BUILD ?= build-win

.PHONY: windows windows-deps windows-build windows-reference windows-soak

windows-deps:
	sh tools/install-windows-deps.sh

$(WIN_BUILD)/CMakeCache.txt: | windows-deps
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo

windows-build: windows-deps $(WIN_BUILD)/CMakeCache.txt
	cmake --build $(WIN_BUILD) -j $(JOBS) --target quaddemo quadfmt win_platform_check

windows-reference: configure
	cmake --build $(BUILD) -j $(JOBS) --target quaddemo quadfmt

windows: windows-build windows-reference
	python3 tests/windows/run.py --windows $(WIN_BUILD)/bin --linux $(BUILD)/bin

# Opt-in: many more random bit patterns, with a new seed each run (printed in
# the result line, so a failure can be repeated with --seed).
windows-soak: windows-build windows-reference
	python3 tests/windows/run.py --windows $(WIN_BUILD)/bin --linux $(BUILD)/bin \
	  --count 100000 --seed $$(date +%s)
