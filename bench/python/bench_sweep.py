# SPDX-License-Identifier: MIT
"""zorvella.sweep on a local Dask cluster of several single-threaded worker processes against
the same sweep on a cluster of one, the two alternating round by round, medians of the rounds;
and, with --local, the sweep without a client (threads of this process, pinned to the same
cores) against the same on one thread. The
cluster's rows must equal the rows of the sweep run in order on one thread: the script checks
them every round and says so.

The rules: every named rule and neighbours of the first ones (threshold one higher), as many as
--rules asks; the seeds 1 to --seeds. Each worker process is pinned to a core of its own from
--cores (the first one also takes the one-worker cluster); the script itself, the scheduler and
the client threads run where taskset puts the script.

    cmake --preset release -DZORVELLA_PYTHON=ON && cmake --build --preset release --target zorvella_python
    PYTHONPATH=build/release/python taskset -c 10-14 /usr/bin/python3 bench/python/bench_sweep.py --cores 10,11,12,13
"""

import argparse
import os
import statistics
import time

import zorvella


def pin_process(cores):
    """Pins every thread of the calling process (a worker's) to cores; threads started later
    inherit it."""
    for task in os.listdir("/proc/self/task"):
        try:
            os.sched_setaffinity(int(task), cores)
        except OSError:
            pass  # a thread that has ended since
    return sorted(os.sched_getaffinity(0))


def rules_for(count):
    named = list(zorvella.named_rules().values())
    rules = named[:count]
    for rule in named:
        if len(rules) >= count:
            break
        neighbour = zorvella.Rule(
            range=rule.range,
            threshold=min(rule.threshold + 1, rule.neighbours),
            states=rule.states,
            neighbourhood=rule.neighbourhood,
            exact=rule.exact,
        )
        if neighbour not in rules:
            rules.append(neighbour)
    return [str(r) for r in rules]


def timed(call):
    begin = time.perf_counter()
    result = call()
    return time.perf_counter() - begin, result


def cluster(distributed, cores):
    made = distributed.LocalCluster(n_workers=len(cores), threads_per_worker=1, processes=True, dashboard_address=":0")
    client = distributed.Client(made)
    client.wait_for_workers(len(cores))
    workers = sorted(client.scheduler_info()["workers"])
    for address, core in zip(workers, cores):
        client.run(pin_process, {core}, workers=[address])
    return made, client


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cores", default="10,11,12,13", help="the workers' cores, one each")
    parser.add_argument("--rules", type=int, default=20)
    parser.add_argument("--seeds", type=int, default=10)
    parser.add_argument("--size", type=int, default=200)
    parser.add_argument("--generations", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--local", action="store_true", help="also the sweep without a client against one thread")
    arguments = parser.parse_args()

    import distributed

    cores = [int(c) for c in arguments.cores.split(",")]
    rules = rules_for(arguments.rules)
    seeds = list(range(1, arguments.seeds + 1))
    sweep = dict(rules=rules, seeds=seeds, size=arguments.size, generations=arguments.generations)
    runs = len(rules) * len(seeds)
    print(f"{runs} runs ({len(rules)} rules x {len(seeds)} seeds), {arguments.size} x {arguments.size}, "
          f"{arguments.generations} generations at most; {arguments.rounds} rounds, medians")
    print(f"load: {open('/proc/loadavg').read().split()[:3]}; this process on {sorted(os.sched_getaffinity(0))}")

    sequential = zorvella.sweep(**sweep, workers=1)
    if any(row["error"] for row in sequential):
        raise SystemExit(f"a run failed: {[row['error'] for row in sequential if row['error']][0]}")
    generations = sum(row["generations"] for row in sequential)
    print(f"generations run in all: {generations} (runs stop when their grid does)")

    one, one_client = cluster(distributed, cores[:1])
    many, many_client = cluster(distributed, cores)
    times = {"one": [], "many": []}
    same = True
    try:
        for client in (one_client, many_client):  # each worker imports the module and starts once
            zorvella.sweep(rules[:1], seeds[:1], 16, 8, client=client)
        for round_ in range(arguments.rounds):
            order = [("one", one_client), ("many", many_client)]
            if round_ % 2:
                order.reverse()
            for name, client in order:
                took, rows = timed(lambda: zorvella.sweep(**sweep, client=client))
                times[name].append(took)
                same = same and rows == sequential
                print(f"  round {round_ + 1}: {len(client.scheduler_info()['workers'])} worker(s) {took:.2f} s")
    finally:
        for client, made in ((one_client, one), (many_client, many)):
            client.close()
            made.close()
    t1, tn = statistics.median(times["one"]), statistics.median(times["many"])
    print(f"Dask: 1 worker {t1:.2f} s, {len(cores)} workers {tn:.2f} s: {t1 / tn:.2f} x")
    print("the cluster's rows equal the sequential ones" if same else "the cluster's rows DIFFER from the sequential ones")

    if arguments.local:
        pin_process(set(cores))  # the threads the sweep starts inherit it
        threads = len(cores)
        local = {"one": [], "all": []}
        local_same = True
        for round_ in range(arguments.rounds):
            order = [("one", 1), ("all", threads)]
            if round_ % 2:
                order.reverse()
            for name, workers in order:
                took, rows = timed(lambda: zorvella.sweep(**sweep, workers=workers))
                local[name].append(took)
                local_same = local_same and rows == sequential
        l1, ln = statistics.median(local["one"]), statistics.median(local["all"])
        print(f"no client: 1 thread {l1:.2f} s, {threads} threads {ln:.2f} s: {l1 / ln:.2f} x")
        print("its rows equal the sequential ones" if local_same else "its rows DIFFER from the sequential ones")
    if not same:
        raise SystemExit(1)


if __name__ == "__main__":
    main()
