"""Renders results.json as the Markdown summary that bench/run prints."""
import json
import sys

import stats

START_COLUMNS = (
    ("window_s", "window mapped", "s"),
    ("first_paint_s", "first paint (any pixels)", "s"),
    ("fcp_s", "site first contentful paint", "s"),
    ("load_s", "site load event", "s"),
    ("load_nofade_s", "site load − 260 ms fade", "s"),
)
COST_COLUMNS = (
    ("pss5_kib", "PSS 5 s after load", "MiB"),
    ("pss30_kib", "PSS 30 s after load", "MiB"),
    ("dirty5_kib", "private dirty 5 s after load", "MiB"),
    ("cpu_load_s", "CPU until load", "s"),
    ("cpu_idle30_s", "CPU load → +30 s", "s"),
    ("cpu_5_30_s", "CPU +5 s → +30 s (idle)", "s"),
)


# (client metric, floor metric, label, scale, goal as a ratio or None)
FLOOR_ROWS = (
    ("window_s", "window_s", "window mapped [s]", 1, None),
    ("first_paint_s", "first_paint_s", "first paint of anything [s]", 1, 1.0),
    ("fcp_nofade_s", "fcp_s", "site first contentful paint − fade [s]", 1, None),
    ("load_s", "load_s", "site load, raw [s]", 1, None),
    ("load_nofade_s", "load_s", "site load − 260 ms fade [s]", 1, 1.10),
    ("pss5_kib", "pss5_kib", "PSS at 5 s [MiB]", 1024, 1.05),
    ("pss30_kib", "pss30_kib", "PSS at 30 s [MiB]", 1024, 1.05),
    ("dirty5_kib", "dirty5_kib", "private dirty at 5 s [MiB]", 1024, None),
    ("cpu_load_s", "cpu_load_s", "CPU until load [s]", 1, None),
    ("cpu_5_30_s", "cpu_5_30_s", "CPU idle, +5 s → +30 s [s]", 1, 1.10),
)


def fmt(s, unit):
    if not s:
        return "—"
    scale = 1 / 1024 if unit == "MiB" else 1
    if unit == "MiB":
        return f"{s['median'] * scale:.0f} ({s['p25'] * scale:.0f}–{s['p75'] * scale:.0f})"
    return f"{s['median']:.3f} ({s['p25']:.3f}–{s['p75']:.3f})"


def fmt_delta(s, unit):
    if not s:
        return "—"
    k = 1 / 1024 if unit == "MiB" else 1
    digits = 0 if unit == "MiB" else 3
    return f"{s['median'] * k:+.{digits}f} ({s['p25'] * k:+.{digits}f}…{s['p75'] * k:+.{digits}f})"


def table(groups, columns):
    head = "| program | " + " | ".join(c[1] + (f" [{c[2]}]" if c[2] else "") for c in columns) + " | n |"
    lines = [head, "|" + "---|" * (len(columns) + 2)]
    for g in groups:
        if g.get("error"):
            lines.append(f"| {g['label']} | " + " | ".join("—" for _ in columns) + f" | failed: {g['error']} |")
            continue
        s = g["summary"]
        n = max((v["n"] for v in s.values() if isinstance(v, dict) and "n" in v), default=0)
        lines.append(f"| {g['label']} | " + " | ".join(fmt(s.get(c[0]), c[2]) for c in columns) + f" | {n} |")
    return "\n".join(lines)


def median(group, metric):
    if not group or group.get("error"):
        return None
    s = group["summary"].get(metric)
    return s["median"] if s else None


def render(results):
    out = []
    m = results["machine"]
    out.append("# Benchmark results\n")
    out.append(f"Machine: {m.get('nproc')} CPUs ({m.get('cpu')}), {m.get('memory_kib', 0) / 1048576:.1f} GiB, "
               f"Linux {m.get('kernel')}, Debian {m.get('debian')}; client {m.get('client_commit')}.")
    loads = [g.get("loadavg_after") for g in results.get("peers", []) if g.get("loadavg_after") is not None]
    if m.get("loadavg_at_start") is not None:
        out.append(f"Load average (1 min) at the start {m['loadavg_at_start']:.1f}"
                   + (f", after each program {', '.join(f'{x:.1f}' for x in loads)}" if loads else "") +
                   " — other work on the machine shows here.")
    out.append("Packages: " + ", ".join(f"{k} {v}" for k, v in m.get("packages", {}).items() if v) + ".")
    st = results.get("settings", {})
    out.append("Windows: " + ("each program's own default size." if st.get("native_size") else
                              "every program's window opened at the client's content size, 1442×902 "
                              "(the page's viewport is smaller by the program's own toolbars)."))
    out.append(f"Runs: {st.get('warmup')} warm-up + {st.get('runs')} timed per program "
               f"({st.get('idle_runs')} of them held 30 s after load). Median (25th–75th percentile).\n")

    groups = results.get("peers", [])
    out.append("## Start-up (seconds from launch)\n")
    out.append(table(groups, START_COLUMNS))
    out.append("\n## Cost\n")
    out.append(table(groups, COST_COLUMNS))

    by = {g["peer"]: g for g in groups}
    client = by.get("quillon")
    floor = by.get("floor")
    if client and not client.get("error"):
        s = client["summary"]
        out.append("\n## The client as a ratio to the floor (bench/floor.c, same run, alternating launches)\n")
        rows = []
        # The client's own baseline build is not a peer to be ahead of.
        others = [g for g in groups if g["peer"] not in ("quillon", "floor", "baseline") and not g.get("error")]
        for metric, other, label, scale, goal in FLOOR_ROWS:
            a, b = median(client, metric), median(floor, other)
            if a is None or not b:
                continue
            ratio = a / b
            met = "—"
            if goal is not None:
                met = "yes" if ratio <= goal else "no"
                if metric == "first_paint_s":
                    # Also before every other program's first paint.
                    sooner = [g["label"] for g in others if (median(g, metric) or 1e9) < a]
                    if sooner:
                        met = "no (after " + ", ".join(sooner) + ")"
            unit_fmt = "{:.0f}" if scale == 1024 else "{:.3f}"
            rows.append(f"| {label} | {unit_fmt.format(a / scale)} | {unit_fmt.format(b / scale)} | "
                        f"{ratio:.2f}× | {'≤ %.2f×' % goal if goal else '—'} | {met} |")
        if rows:
            out.append("| figure | client | floor | ratio | goal | met |\n|---|---|---|---|---|---|")
            out.extend(rows)
        probe = s.get("probe_s")
        nav = s.get("navigate_s")
        if probe:
            out.append(f"\nSplash probe reached the server at {probe['median']:.3f} s, the splash's navigation "
                       f"to the site at {nav['median']:.3f} s" if nav else "")
        out.append(f"\nThe splash was on screen (first non-flat pixels before the site was requested) in "
                   f"{s.get('splash_painted', 0)} of {s['load_s']['n'] if s.get('load_s') else 0} runs.")

    out.append("\n## Executable\n")
    b = results.get("binary", {})
    out.append(f"Client: {b.get('stripped_bytes', 0) / 1024:.0f} KiB stripped "
               f"({b.get('unstripped_bytes', 0) / 1024:.0f} KiB as built). Peers' executables as shipped: " +
               ", ".join(f"{k[:-6]} {v / 1024:.0f} KiB" for k, v in b.items() if k.endswith("_bytes")
                         and k not in ("stripped_bytes", "unstripped_bytes")) + ".")

    sc = results.get("script")
    if sc:
        out.append("\n## Page script\n")
        cap = sc.get("capture") or {}
        if cap.get("error") or not cap:
            out.append(f"Re-scan (copy of the script in MiniBrowser): {cap.get('error', 'no result')}")
        else:
            per = stats.summary(cap["per_call_ms"])
            out.append(f"Re-scan, the script's own callback timed in a loop (MiniBrowser): "
                       f"{per['median']:.3f} ms median ({per['min']:.3f}–{per['max']:.3f} over batches) "
                       f"on {cap['elements']} elements, {cap['hidden']} of them hidden; its first calls: "
                       + ", ".join(f"{x:.1f}" for x in cap.get("cold_ms", [])) + " ms.")
            if cap.get("joined_per_call_ms"):
                j = stats.summary(cap["joined_per_call_ms"])
                out.append(f"The same pass with the selectors joined into one list (a proposal): "
                           f"{j['median']:.3f} ms median; first calls: "
                           + ", ".join(f"{x:.1f}" for x in cap.get("joined_cold_ms", [])) + " ms.")
            if cap.get("incremental_per_call_ms"):
                i = stats.summary(cap["incremental_per_call_ms"])
                step = 1.0 / 200  # one timer step spread over a batch of 200 calls
                text = f"{i['median']:.4f} ms" if i["median"] >= step else f"below {step} ms (no timer step in 200 calls)"
                out.append(f"Only the subtree that the mutation added (a proposal): {text} median.")
        for key, where in (("frames", "inside the client (its injected script)"),
                           ("frames_minibrowser", "in MiniBrowser (the copy, injected after load)")):
            fr = sc.get(key) or {}
            if fr.get("with"):
                out.append(f"Re-scan {where}, a frame with a mutation against one without: "
                           f"{fr['mean_with_ms']:.3f} − {fr['mean_without_ms']:.3f} = "
                           f"{fr['mean_with_ms'] - fr['mean_without_ms']:.3f} ms mean "
                           f"(timer steps of {fr.get('resolution_ms')} ms; {fr['with']['n']} frames each).")
            elif fr:
                out.append(f"Re-scan {where}: {fr.get('error', 'no result')}")
        for key, where in (("changes", "inside the client"), ("changes_noscript", "inside the client without its script"),
                           ("changes_floor", "in the floor, without the script")):
            ch = sc.get(key) or {}
            if not ch:
                continue
            if ch.get("with"):
                growth = (ch["pss_last_kib"] / ch["pss_first_kib"] - 1) * 100 if ch.get("pss_first_kib") else float("nan")
                out.append(f"{ch['changes']} in-place changes (a card replaced) on a page of {ch['elements']} elements, "
                           f"{where}, one a frame: {ch['mean_with_ms']:.3f} − {ch['mean_without_ms']:.3f} = "
                           f"{ch['mean_with_ms'] - ch['mean_without_ms']:.3f} ms a change (frame median "
                           f"{ch['with']['median']:.3f} against {ch['without']['median']:.3f} ms; timer steps of "
                           f"{ch.get('resolution_ms')} ms); the footer, rendered anew every fifth change, "
                           f"ended with {ch['hidden']} entries hidden and {ch['footer_shown']} left (three links and the separator); PSS after the first change "
                           f"{ch['pss_first_kib'] / 1024:.0f} MiB, after the last {ch['pss_last_kib'] / 1024:.0f} MiB "
                           f"({growth:+.1f} %); private dirty {ch['dirty_first_kib'] / 1024:.0f} → "
                           f"{ch['dirty_last_kib'] / 1024:.0f} MiB.")
            elif ch:
                out.append(f"In-place changes {where}: {ch.get('error', 'no result')}")
        lp, ls = sc.get("load_plain"), sc.get("load_script")
        if lp and ls:
            out.append(f"Load of the {sc.get('elements_plain')}-element page (load event, ms from navigation start): "
                       f"without the script {fmt(lp, 'ms')}, with it {fmt(ls, 'ms')}, ratio {sc['load_ratio']:.3f}.")

    var = results.get("variants", [])
    if var:
        out.append("\n## Settings tried (each launched alternately with the program without it)\n")
        out.append("Median of the per-pair differences, setting minus without (25th–75th percentile); "
                   "negative is faster or smaller.\n")
        cols = (("window_s", "window", "s"), ("first_paint_s", "first paint", "s"), ("fcp_s", "site FCP", "s"),
                ("load_s", "site load", "s"), ("dirty5_kib", "private dirty at 5 s", "MiB"), ("uss5_kib", "USS at 5 s", "MiB"),
                ("pss5_kib", "PSS at 5 s", "MiB"),
                ("cpu_load_s", "CPU until load", "s"))
        out.append("| setting | against | " + " | ".join(f"Δ {c[1]} [{c[2]}]" for c in cols) + " | pairs |")
        out.append("|" + "---|" * (len(cols) + 3))
        for g in var:
            if g.get("error"):
                out.append(f"| {g['label']} | {g.get('base', '')} | " + " | ".join("—" for _ in cols) +
                           f" | failed: {g['error']} |")
                continue
            d = g["difference"]
            n = max((v["n"] for v in d.values() if v), default=0)
            out.append(f"| {g['label']} | {g['base']} | " + " | ".join(fmt_delta(d.get(c[0]), c[2]) for c in cols) +
                       f" | {n} |")
    if results.get("wall_s"):
        out.append(f"\nTotal time: {results['wall_s'] / 60:.1f} min.")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    print(render(json.load(open(sys.argv[1]))))
