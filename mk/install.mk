# make install [PREFIX=/usr/local]: both libraries, the public headers,
# quaddemo, quadfmt and its manual page, the licence, the CMake package and
# quadlist.pc under PREFIX (DESTDIR is honoured).
# make uninstall [PREFIX=...]: removes what the last `make install` from this
# build tree installed, and the directories that leaves empty below PREFIX.
PREFIX ?= /usr/local

.PHONY: install uninstall

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@cmake -DMANIFEST=$(BUILD)/install_manifest.txt -DPREFIX=$(DESTDIR)$(PREFIX) \
	  -P cmake/uninstall.cmake
