# The project's commands. `make setup` installs what is missing and builds;
# `make demo` and `make test` call it first, so each works on a fresh machine
# and is quick when everything is in place.
SHELL := /bin/bash
ROOT := $(abspath .)
VENV ?= $(ROOT)/.venv
PY := $(VENV)/bin/python
BUILD ?= $(ROOT)/build
JOBS ?= 2

APT_PACKAGES := g++ pkg-config ninja-build libpolyclipping-dev libfmt-dev libgtest-dev \
	libimgui-dev libglfw3-dev libgl-dev libopengl-dev libgl1-mesa-dri libglx-mesa0 \
	xvfb xdotool imagemagick

.PHONY: setup apt venv build demo view test test-cpp test-python bench clean

setup: apt venv build

apt:
	@missing=""; for p in $(APT_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing Debian packages:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

$(VENV)/.requirements: requirements-dev.txt
	test -x $(PY) || python3 -m venv $(VENV)
	$(PY) -m pip install -q --upgrade pip
	$(PY) -m pip install -q -r requirements-dev.txt
	touch $@

venv: $(VENV)/.requirements

$(BUILD)/build.ninja: CMakeLists.txt | $(VENV)/.requirements
	$(VENV)/bin/cmake -S . -B $(BUILD) -G Ninja -DPython_EXECUTABLE=$(PY) -DQEL_BUILD_TESTS=ON

# Incremental build of the engine, the extension (placed in python/qel_zun)
# and the C++ tests; the .venv imports the package from python/ via a .pth.
build: apt venv $(BUILD)/build.ninja
	$(VENV)/bin/cmake --build $(BUILD) -j $(JOBS)
	@site=$$($(PY) -c 'import sysconfig; print(sysconfig.get_paths()["purelib"])'); \
	echo "$(ROOT)/python" > $$site/qel_zun-dev.pth

demo: setup
	$(PY) examples/demo.py

# Opens the demo design in the layout viewer (needs a display).
view: setup
	$(PY) examples/view.py

test-cpp: setup
	cd $(BUILD) && $(VENV)/bin/ctest --output-on-failure -j $(JOBS)

test-python: setup
	$(PY) -m pytest -q tests/python

test: test-cpp test-python

bench: setup
	$(PY) bench/run_all.py

clean:
	rm -rf $(BUILD) python/qel_zun/*.so
