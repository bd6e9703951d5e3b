# make install [PREFIX=/usr/local]: the library, the public header, quaddemo,
# quadfmt, the CMake package and quadlist.pc under PREFIX (DESTDIR is honoured).
PREFIX ?= /usr/local

.PHONY: install

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
