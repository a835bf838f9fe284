# Two commands do all the set-up on a fresh Debian machine:
#   make run    installs what is missing, builds, and starts the program
#   make test   installs what is missing, builds, and runs every test suite
# `make run EDITION=llm` starts the edition with the AI pages; the build makes both editions.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
EDITION ?= full

.PHONY: all deps build run test clean

all: build

deps:
	@bash scripts/install-deps.sh
	@if [ -f scripts/install-ui-deps.sh ]; then bash scripts/install-ui-deps.sh; fi

build: deps
	@bash scripts/build.sh "$(BUILD_DIR)" "$(JOBS)"

run: build
	@bash scripts/run.sh "$(BUILD_DIR)" "$(EDITION)"

test: build
	@bash scripts/test.sh "$(BUILD_DIR)" "$(JOBS)"

clean:
	rm -rf "$(BUILD_DIR)"
