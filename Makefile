# The user's interface; CMake does the building.
BUILD    ?= build
PREFIX   ?= /usr/local
DESTDIR  ?=
RUN_DIR  ?= run
JOBS     ?= $(shell nproc)
SANITIZE ?= 0

ifeq ($(SANITIZE),1)
BUILD := build-sanitize
CMAKE_FLAGS += -DREGGRID_SANITIZE=ON
else
CMAKE_FLAGS += -DREGGRID_SANITIZE=OFF
endif

.PHONY: all build run test fuzz bench install clean

# The build's own makes run under this one: without this, each prints the
# directory it enters and leaves, hundreds of lines around the progress.
MAKEFLAGS += --no-print-directory

# Each target first installs (as root) or names what it is missing.
DEPS      = @scripts/install-deps.sh
CONFIGURE = @cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null

all: build

# The program alone needs no test or benchmark packages.
build:
	$(DEPS) build
	$(CONFIGURE) -DREGGRID_TESTS=OFF -DREGGRID_BENCH=OFF
	@cmake --build $(BUILD) -j $(JOBS)

# Starts the editor in $(RUN_DIR), which gets the sine example when it has no settings file.
run:
	$(DEPS) build run
	$(CONFIGURE) -DREGGRID_TESTS=OFF -DREGGRID_BENCH=OFF
	@cmake --build $(BUILD) -j $(JOBS) --target reggrid
	@mkdir -p $(RUN_DIR)
	@[ -e $(RUN_DIR)/savedata.dat ] || cp examples/sine/savedata.dat $(RUN_DIR)/savedata.dat
	@cd $(RUN_DIR) && $(abspath $(BUILD))/reggrid $(ARGS)

# What CI runs: the unit and end-to-end tests, then each fuzz target for a
# bounded time; the last line counts both.
FUZZ_SECONDS ?= 30
test:
	$(DEPS) build test
	$(CONFIGURE) -DREGGRID_TESTS=ON -DREGGRID_BENCH=OFF
	@cmake --build $(BUILD) -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz-build
	@scripts/run-tests.sh $(BUILD) build-fuzz $(FUZZ_SECONDS) $(JOBS)

# Each libFuzzer target for a bounded time, from its seed corpus.
fuzz: fuzz-build
	@scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

.PHONY: fuzz-build
fuzz-build:
	$(DEPS) build test
	@cmake -S . -B build-fuzz -DREGGRID_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

bench:
	$(DEPS) build bench
	$(CONFIGURE) -DREGGRID_TESTS=ON -DREGGRID_BENCH=ON
	@cmake --build $(BUILD) -j $(JOBS)
	@$(BUILD)/bench/reggrid_bench
	@for s in bench/*.sh; do [ -e "$$s" ] && bash "$$s" $(BUILD); done; true

install: build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf build build-sanitize build-fuzz
