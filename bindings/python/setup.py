"""The package carries native libraries that it loads through ctypes (no extension module), so a
wheel of it is one platform's: installed as platform files (Root-Is-Purelib: false) and tagged
py3-none-PLATFORM, since any Python 3 of that platform loads them. The platform is bdist_wheel's
--plat-name, which scripts/make-dist.sh gives each wheel; without one it is this machine's.
Everything else is in pyproject.toml."""
from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel


class BinaryDistribution(Distribution):
    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        return "py3", "none", super().get_tag()[2]


setup(distclass=BinaryDistribution, cmdclass={"bdist_wheel": PlatformWheel})
