"""The primer suite as a Bazel test of your own `vorn`.

    load("@primer_first_run//:primer_first_run.bzl", "primer_first_run_test")

    primer_first_run_test(
        name = "primer_first_run",
        tool = ":vorn",  # your vorn executable
    )

`bazel test //:primer_first_run` then runs the seven scenarios against that tool.
"""

load("@rules_cc//cc:defs.bzl", "cc_test")

def primer_first_run_test(name, tool, shard_count = 3, size = "small", data = [], env = {}, **kwargs):
    """The seven scenarios of the primer suite, as one test that judges `tool`.

    Args:
      name: the test's name.
      tool: the label of the `vorn` executable to judge. It becomes data of the test, and the suite
        finds it in the test's runfiles through TEST_BIN_EXE_vorn.
      shard_count: the shards the scenarios are spread over; the runner keeps its share of them.
      size: the test's size.
      data: more files the test needs at run time.
      env: more environment of the test.
      **kwargs: any other attribute of a test, such as tags, timeout or linkstatic.
    """
    test_env = dict(env)
    test_env["TEST_BIN_EXE_vorn"] = "$(rootpath %s)" % tool
    kwargs.setdefault("linkstatic", True)
    cc_test(
        name = name,
        deps = [Label("//:suite")],
        data = [tool] + data,
        env = test_env,
        shard_count = shard_count,
        size = size,
        **kwargs
    )
