"""The repositories the primer suite needs in a WORKSPACE (Bazel before 7).

    load("@primer_first_run//:repositories.bzl", "primer_first_run_dependencies")

    primer_first_run_dependencies()
"""

# The rules Bazel builds in, under the names and files that the rule repositories give them.
_RULES_CC_DEFS = """\
cc_binary = native.cc_binary
cc_import = native.cc_import
cc_library = native.cc_library
cc_proto_library = native.cc_proto_library
cc_shared_library = getattr(native, "cc_shared_library", None)
cc_test = native.cc_test
cc_toolchain = native.cc_toolchain
cc_toolchain_suite = native.cc_toolchain_suite
fdo_prefetch_hints = native.fdo_prefetch_hints
fdo_profile = native.fdo_profile
objc_library = native.objc_library
"""

_RULES_JAVA_DEFS = """\
java_binary = native.java_binary
java_import = native.java_import
java_library = native.java_library
java_plugin = native.java_plugin
java_runtime = native.java_runtime
java_test = native.java_test
java_toolchain = native.java_toolchain
"""

# Coverage is not collected by the suite: the two tools a test rule names may be empty.
_COVERAGE_TOOLS_BUILD = """\
package(default_visibility = ["//visibility:public"])

filegroup(name = "coverage_report_generator", srcs = [])

filegroup(name = "lcov_merger", srcs = [])
"""

def _written_repository_impl(ctx):
    ctx.file("WORKSPACE", "workspace(name = \"%s\")\n" % ctx.name)
    for path, content in ctx.attr.files.items():
        ctx.file(path, content)

# A repository made of the files it is given, so that nothing has to be downloaded for it.
_written_repository = repository_rule(
    implementation = _written_repository_impl,
    attrs = {"files": attr.string_dict(mandatory = True)},
)

def primer_first_run_dependencies():
    """Declares what the suite needs, each unless the workspace has declared it already.

    The JSON library's headers come from where Debian's nlohmann-json3-dev installs them
    (/usr/include), as in the CMake build.

    Bazel before 7 would download three repositories for the suite's test (the C++ rules, the Java
    rules its default toolchains name, the coverage tools every test names). Here they are written
    in place, handing out the rules built into Bazel, so that the suite builds and runs without a
    network. A workspace that declares one of them itself, before this call, keeps its own.
    """
    if not native.existing_rule("nlohmann_json"):
        native.new_local_repository(
            name = "nlohmann_json",
            build_file_content = """
cc_library(
    name = "json",
    hdrs = glob(["nlohmann/**/*.hpp"]),
    includes = ["."],
    visibility = ["//visibility:public"],
)
""",
            path = "/usr/include",
        )
    written = {
        "rules_cc": {"BUILD": "", "cc/BUILD": "", "cc/defs.bzl": _RULES_CC_DEFS},
        "rules_java": {"BUILD": "", "java/BUILD": "", "java/defs.bzl": _RULES_JAVA_DEFS},
        "remote_coverage_tools": {"BUILD": _COVERAGE_TOOLS_BUILD},
    }
    for name, files in written.items():
        if not native.existing_rule(name):
            _written_repository(name = name, files = files)
