"""What a running program costs, read from /proc for its whole process tree.

A browser is several processes (UI, web content, network, GPU, helpers), so
every figure here is summed over the tree that descends from the launched
process. Memory is PSS (proportional set size): shared pages are split
between the processes that map them, so the sum counts each page once. RSS
would count every shared library once per process and is never summed.

CPU time is utime+stime of every live process in the tree plus cutime+cstime,
the time of children that a process has already reaped. A live process never
appears in anyone's cutime, so nothing is counted twice. The launched process
is made a child subreaper before it starts (see `make_subreaper`), so helpers
that daemonise by forking twice are re-parented into the tree instead of
escaping to init.
"""
import ctypes
import os
import signal
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
PR_SET_CHILD_SUBREAPER = 36


def make_subreaper():
    """For Popen's preexec_fn: the setting survives exec, so the program
    launched (through setpriv, which execs) keeps its orphans in its tree."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def _stat(pid):
    """(ppid, utime+stime+cutime+cstime in seconds, comm) or None if gone
    or a zombie (dead, only waiting to be reaped)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            raw = f.read().decode("utf-8", "replace")
    except OSError:
        return None
    # comm is in parentheses and may itself hold spaces or parentheses.
    close = raw.rfind(")")
    comm = raw[raw.find("(") + 1:close]
    fields = raw[close + 2:].split()
    # fields[0] is state (stat field 3); utime is stat field 14.
    if fields[0] in ("Z", "X"):
        return None
    ppid = int(fields[1])
    utime, stime, cutime, cstime = (int(x) for x in fields[11:15])
    return ppid, (utime + stime + cutime + cstime) / CLOCK_TICKS, comm


def tree(root):
    """{pid: (cpu_seconds, comm)} for root and every descendant alive now."""
    parents = {}
    info = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        pid = int(name)
        st = _stat(pid)
        if st is None:
            continue
        parents.setdefault(st[0], []).append(pid)
        info[pid] = (st[1], st[2])
    if root not in info:
        return {}
    out = {}
    todo = [root]
    while todo:
        pid = todo.pop()
        if pid in info:
            out[pid] = info[pid]
        todo.extend(parents.get(pid, ()))
    return out


def cpu_seconds(procs):
    return sum(cpu for cpu, _ in procs.values())


def memory_kib(pid):
    """(PSS, USS, private dirty) of one process. PSS splits every shared page
    among all processes on the machine that map it, and USS counts the pages
    that no other process maps, so both drop when something outside the tree
    maps the same libraries (another WebKit program, on a shared machine).
    Private dirty memory (heap, written pages) is this process's alone and
    does not move with the neighbours."""
    pss = uss = dirty = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    uss += int(line.split()[1])
                    if line.startswith("Private_Dirty:"):
                        dirty += int(line.split()[1])
    except OSError:
        pass
    return pss, uss, dirty


def snapshot(root):
    """Memory and CPU of the tree at one moment, with a per-process split."""
    procs = tree(root)
    rows = []
    for pid, (cpu, comm) in sorted(procs.items()):
        pss, uss, dirty = memory_kib(pid)
        rows.append({"pid": pid, "comm": comm, "pss_kib": pss, "uss_kib": uss, "dirty_kib": dirty,
                     "cpu_s": round(cpu, 3)})
    return {
        "time": time.time(),
        "pss_kib": sum(r["pss_kib"] for r in rows),
        "uss_kib": sum(r["uss_kib"] for r in rows),
        "dirty_kib": sum(r["dirty_kib"] for r in rows),
        "cpu_s": round(sum(r["cpu_s"] for r in rows), 3),
        "processes": rows,
    }


def kill_tree(root, timeout=5.0):
    """SIGKILLs the tree, children before they can be re-parented away, and
    waits until none of it is left."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        procs = tree(root)
        if not procs:
            return True
        for pid in procs:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.05)
    return not tree(root)


def reap_orphans(keep=()):
    """Waits for dead children of this process that no Popen object owns.
    As the first process of its PID namespace, the harness inherits every
    orphan; unreaped, they would pile up as zombies."""
    me = os.getpid()
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in keep:
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as f:
                raw = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        fields = raw[raw.rfind(")") + 2:].split()
        if fields[0] == "Z" and int(fields[1]) == me:
            try:
                os.waitpid(int(name), os.WNOHANG)
            except ChildProcessError:
                pass
