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

.PHONY: all deps build run test fuzz bench install clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DREGGRID_TESTS=ON -DREGGRID_BENCH=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Starts the editor in $(RUN_DIR), which gets the sine example when it has no settings file.
run: build
	@mkdir -p $(RUN_DIR)
	@[ -e $(RUN_DIR)/savedata.dat ] || cp examples/sine/savedata.dat $(RUN_DIR)/savedata.dat
	@cd $(RUN_DIR) && $(abspath $(BUILD))/reggrid $(ARGS)

test: build
	@cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz

# Each libFuzzer target for a bounded time, from its seed corpus.
FUZZ_SECONDS ?= 30
fuzz: deps
	@cmake -S . -B build-fuzz -DREGGRID_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

bench: build
	@$(BUILD)/bench/reggrid_bench
	@for s in bench/*.sh; do [ -e "$$s" ] && bash "$$s" $(BUILD); done; true

install: build
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf build build-sanitize build-fuzz
