"""Fixtures of the module's tests: a settings store of the test's own (never the user's),
and the built programs to compare with."""

import os
import shutil
import subprocess
import tempfile

import pytest


@pytest.fixture
def folder():
    """A temporary folder, removed afterwards (the suite leaves nothing behind)."""
    path = tempfile.mkdtemp(prefix="orvane-py-")
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


@pytest.fixture
def store(folder, monkeypatch):
    """A fresh settings store, seeded on first use; the programs see it too."""
    path = os.path.join(folder, "registry.sqlite")
    monkeypatch.setenv("ORVANE_REGISTRY", path)
    return path


def run(program, *args):
    """Runs a built program; returns its standard output, fails on a nonzero status."""
    done = subprocess.run([os.environ[program], *args], capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout.decode()
