# Entry points; thin wrappers over CMake. See README.md.
JOBS       ?= $(shell nproc)
BUILD_DIR  ?= build
ASAN_DIR   ?= build-asan
CMAKE_ARGS ?=

.PHONY: all deps configure build test test-asan bench run check-format format clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMIVANE_WERROR=ON $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The suite, then the formatting check: an unformatted file fails `make test` too.
test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@bash scripts/check-format.sh

test-asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMIVANE_WERROR=ON \
	  -DLUMIVANE_SANITIZE=ON -DLUMIVANE_BUILD_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# `make run ARGS="..."` runs `lumivane convert ARGS`; without ARGS it converts a copy of a bundled
# sample analysis to mzXML in a folder of its own under $(BUILD_DIR)/run-output/ (the conversion
# writes its log and output beside the analysis, so the checked-in folder is left alone):
# SAMPLE=kvf (the default) the KVF analysis into run-output/kvf/, SAMPLE=klo the KLO analysis into
# run-output/klo/, SAMPLE=voxen the Voxen analysis, whose spectra are profile spectra, into
# run-output/voxen/. SAMPLE_ANALYSIS=PATH converts another analysis folder in the sample's place.
SAMPLE ?= kvf
ifeq ($(SAMPLE),voxen)
SAMPLE_ANALYSIS ?= samples/voxen
SAMPLE_OPTIONS  := --profile
SAMPLE_OUTPUT   := Analysis.mzXML
else ifeq ($(SAMPLE),klo)
SAMPLE_ANALYSIS ?= samples/klo-sample.d
SAMPLE_OPTIONS  :=
SAMPLE_OUTPUT   := Sample.mzXML
else ifeq ($(SAMPLE),kvf)
SAMPLE_ANALYSIS ?= samples/sample.d
SAMPLE_OPTIONS  :=
SAMPLE_OUTPUT   := Sample.mzXML
endif
SAMPLE_FOLDER   := $(BUILD_DIR)/run-output/$(SAMPLE)
SAMPLE_COPY     := $(SAMPLE_FOLDER)/$(notdir $(patsubst %/,%,$(SAMPLE_ANALYSIS)))
run: build
	@if [ -n "$(ARGS)" ]; then $(BUILD_DIR)/lumivane convert $(ARGS); \
	 elif [ -z "$(SAMPLE_ANALYSIS)" ]; then echo "SAMPLE must be kvf, klo or voxen, not \"$(SAMPLE)\"."; exit 2; \
	 elif [ -e "$(SAMPLE_ANALYSIS)" ]; then rm -rf "$(SAMPLE_FOLDER)" && mkdir -p "$(SAMPLE_FOLDER)" && \
	   cp -R "$(SAMPLE_ANALYSIS)" "$(SAMPLE_COPY)" && \
	   $(BUILD_DIR)/lumivane convert -f mzXML $(SAMPLE_OPTIONS) "$(SAMPLE_COPY)" && \
	   echo "Converted $(SAMPLE_ANALYSIS): $(SAMPLE_COPY)/$(SAMPLE_OUTPUT) (log: Lumivane.log beside it)"; \
	 else echo "There is no bundled sample analysis ($(SAMPLE_ANALYSIS)): give one with make run ARGS=\"PATH\"."; exit 1; fi

# Lists the C++ files that clang-format would change; `make format` rewrites them.
check-format: deps
	@bash scripts/check-format.sh

format: deps
	@git ls-files -z -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' | xargs -0 -r clang-format -i --style=file

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
