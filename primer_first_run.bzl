"""The primer suite as a Bazel test of your own `vorn`.

    load("@primer_first_run//:primer_first_run.bzl", "primer_first_run_test")

    primer_first_run_test(
        name = "primer_first_run",
        tool = ":vorn",  # your vorn executable
    )

`bazel test //:primer_first_run` then runs the suite's scenarios against that tool. A scenario that
fails leaves the transcript of its launches of the tool in its shard's undeclared outputs, which
Bazel keeps in bazel-testlogs/PACKAGE/NAME/shard_K_of_N/test.outputs/outputs.zip.
"""

load("@rules_cc//cc:defs.bzl", "cc_test")

def primer_first_run_test(
        name,
        tool,
        shard_count = 3,
        size = "small",
        launch_timeout = "10",
        data = [],
        env = {},
        **kwargs):
    """The scenarios of the primer suite, as one test that judges `tool`.

    The scenarios run one at a time (TESTRUN_THREADS=1: they take turns anyway), so that the log
    names each scenario when it starts, and a hung one before the test is ended.

    Args:
      name: the test's name.
      tool: the label of the `vorn` executable to judge. It becomes data of the test, and the suite
        finds it in the test's runfiles through TEST_BIN_EXE_vorn.
      shard_count: the shards the scenarios are spread over; the runner keeps its share of them.
      size: the test's size, which gives its time limit (60 s for "small").
      launch_timeout: the longest, in seconds, that one launch of the tool may take
        (PFR_LAUNCH_TIMEOUT): the suite ends a launch that takes longer, keeps what it printed, and
        fails the scenario saying so, instead of Bazel ending the whole shard without a word. A
        hook runs in milliseconds; the default leaves room for every scenario of a shard to hang
        within a small test's time limit. With fewer shards, give a larger size or a smaller
        limit. None (or "0") sets no limit.
      data: more files the test needs at run time.
      env: more environment of the test; it may change the two variables above too.
      **kwargs: any other attribute of a test, such as tags, timeout, args or linkstatic.
    """
    test_env = {"TESTRUN_THREADS": "1"}
    if launch_timeout not in (None, "", "0", 0):
        test_env["PFR_LAUNCH_TIMEOUT"] = str(launch_timeout)
    test_env.update(env)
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
