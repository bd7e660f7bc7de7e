"""The repositories the primer suite needs in a WORKSPACE (Bazel before 7).

    load("@primer_first_run//:repositories.bzl", "primer_first_run_dependencies")

    primer_first_run_dependencies()
"""

def primer_first_run_dependencies():
    """Declares the JSON library's headers, from the system, unless the workspace has them already.

    They come from where Debian's nlohmann-json3-dev installs them (/usr/include), as in the CMake
    build; a workspace that declares `nlohmann_json` itself keeps its own.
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
