# make install [PREFIX=/usr/local] [DESTDIR=...]: both libraries, the public
# headers, quaddemo and quadfmt (stripped, their debug information beside
# them in bin/.debug), quadfmt's manual page, the licence, the CMake package
# and quadlist.pc under DESTDIR joined to PREFIX.  The build tree is first
# configured for PREFIX, so that GNUInstallDirs picks its folders (the
# multiarch library folder for /usr).
# make uninstall [PREFIX=...] [DESTDIR=...]: removes what `make install` with
# the same PREFIX and DESTDIR put there, and the directories it created;
# nothing of an installation elsewhere.
# DESTDIR reaches CMake through the environment, made absolute, so that a
# relative one means the same folder to the installation and to its record.
PREFIX ?= /usr/local
INSTALL_PREFIX = $(abspath $(PREFIX))
INSTALL_ENV = $(if $(DESTDIR),DESTDIR=$(abspath $(DESTDIR)))

.PHONY: install uninstall

install: build
	@cmake -DCMAKE_INSTALL_PREFIX=$(INSTALL_PREFIX) $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	$(INSTALL_ENV) cmake --install $(BUILD) --prefix $(INSTALL_PREFIX)

uninstall:
	@$(INSTALL_ENV) cmake -DMANIFEST_DIR=$(abspath $(BUILD))/install-manifests -DPREFIX=$(INSTALL_PREFIX) \
	  -P cmake/uninstall.cmake
