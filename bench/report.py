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
    ("first_paint_s", "first_paint_s", "first paint of anything [s]", 1, 0.5),
    ("fcp_nofade_s", "fcp_s", "site first contentful paint − fade [s]", 1, None),
    ("load_s", "load_s", "site load, raw [s]", 1, None),
    ("load_nofade_s", "load_s", "site load − 260 ms fade [s]", 1, 1.05),
    ("pss5_kib", "pss5_kib", "PSS at 5 s [MiB]", 1024, 0.7),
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
    if groups:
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
    if results.get("latency"):
        out.extend(render_latency(results["latency"]))
    if results.get("day"):
        out.extend(render_day(results["day"]))
    if results.get("hidden"):
        out.extend(render_hidden(results["hidden"]))
    out.extend(render_goals(results))
    if results.get("wall_s"):
        out.append(f"\nTotal time: {results['wall_s'] / 60:.1f} min.")
    return "\n".join(out) + "\n"


def fmt_ms(s):
    return f"{s['median']:.1f} ({s['p25']:.1f}–{s['p75']:.1f})" if s else "—"


def fmt_ratio(r):
    if not r or r.get("of_medians") is None:
        return "—"
    per = r.get("per_pair")
    spread = f"; per launch {per['median']:.2f} ({per['p25']:.2f}–{per['p75']:.2f})" if per else ""
    return f"{r['of_medians']:.2f}×{spread}"


def render_latency(lat):
    out = [f"\n## A network with a {lat['rtt_ms']:g} ms round trip\n"]
    c = lat.get("check", {})
    d, r = c.get("direct", {}), c.get("relayed", {})
    if d and r:
        added = r["handshake_ms"]["median"] - d["handshake_ms"]["median"]
        req = r["request_ms"]["median"] - d["request_ms"]["median"]
        out.append(f"The relay, checked with {d['handshake_ms']['n']} new connections each way, median (25th–75th "
                   f"percentile) in ms: TCP connect + TLS handshake {fmt_ms(d['handshake_ms'])} directly, "
                   f"{fmt_ms(r['handshake_ms'])} through the relay (+{added:.1f}; a real network adds two round "
                   f"trips, {2 * lat['rtt_ms']:g}); one request on the open connection {fmt_ms(d['request_ms'])} "
                   f"directly, {fmt_ms(r['request_ms'])} through the relay (+{req:.1f}; one round trip, "
                   f"{lat['rtt_ms']:g}).\n")
    groups = lat.get("peers", [])
    cols = (("first_paint_s", "first paint (any pixels)", "s"), ("fcp_s", "site first contentful paint", "s"),
            ("load_s", "site load event", "s"), ("load_nofade_s", "site load − 260 ms fade", "s"),
            ("request_s", "first request for the site root", "s"),
            ("navigate_s", "the splash's navigation to it (client)", "s"))
    out.append(table(groups, cols))
    ratios = lat.get("ratios", {})
    if ratios:
        out.append("\nAs ratios to the floor: ratio of the medians; per launch, the median (25th–75th "
                   "percentile) of each launch's figure over the floor launch taken beside it. The client's "
                   "site figures are less the 260 ms fade.\n")
        out.append("| program | first paint | site first contentful paint | site load |\n|---|---|---|---|")
        label = {g["peer"]: g["label"] for g in groups}
        for peer, r in ratios.items():
            out.append(f"| {label.get(peer, peer)} | {fmt_ratio(r.get('first_paint'))} | "
                       f"{fmt_ratio(r.get('fcp'))} | {fmt_ratio(r.get('load'))} |")
    return out


def render_day(day):
    if day.get("error"):
        return ["\n## A working day\n", f"Not measured: {day['error']}"]
    out = ["\n## A working day\n",
           f"{day['changes']} in-place changes and {day['loads']} full loads in one launch, over {day['pages']} "
           f"pages (the sample site's home and list pages, Python's documentation); memory read first after "
           f"{day['warm_loads']} loads (the warm-up) and then every {day['sample_s']:g} s to the end. "
           "Median (25th–75th percentile; with fewer than 4 runs, the lowest and highest) over the runs.\n",
           "| program | PSS after warm-up [MiB] | PSS at the end [MiB] | PSS growth [MiB] | PSS growth [%] | "
           "highest PSS [MiB] | private dirty after warm-up → end [MiB] | private dirty growth [MiB] | "
           "private dirty growth [%] | day [s] | failed changes | runs |",
           "|" + "---|" * 12]
    for g in day.get("programs", []):
        s = g["summary"]
        ok = [r for r in g["runs"] if not r.get("error")]
        if not ok:
            errors = "; ".join(sorted({r.get("error", "") for r in g["runs"]}))
            out.append(f"| {g['label']} | " + " | ".join("—" for _ in range(11)) + f" failed: {errors} |")
            continue
        pct = s.get("pss_growth_pct")
        dpct = s.get("dirty_growth_pct")
        failed = f" ({g['errors']} failed)" if g.get("errors") else ""
        out.append(
            f"| {g['label']} | {fmt(s.get('pss_warm_kib'), 'MiB')} | {fmt(s.get('pss_end_kib'), 'MiB')} | "
            f"{fmt_delta(s.get('pss_growth_kib'), 'MiB')} | "
            f"{pct['median']:+.1f} ({pct['p25']:+.1f}…{pct['p75']:+.1f}) | {fmt(s.get('pss_max_kib'), 'MiB')} | "
            f"{fmt(s.get('dirty_warm_kib'), 'MiB')} → {fmt(s.get('dirty_end_kib'), 'MiB')} | "
            f"{fmt_delta(s.get('dirty_growth_kib'), 'MiB')} | "
            f"{dpct['median']:+.1f} ({dpct['p25']:+.1f}…{dpct['p75']:+.1f}) | "
            f"{s['duration_s']['median']:.0f} | {sum(r.get('change_errors', 0) for r in ok)} | "
            f"{len(ok)}{failed} |")
    return out


def render_hidden(hid):
    out = ["\n## Idle while hidden\n",
           f"A page animating with requestAnimationFrame and updating a clock every 100 ms; CPU of the "
           f"program's whole tree over {hid['seconds']:g} s in each state, from the moment the state is "
           "reached (minimised: WM_STATE Iconic; withdrawn: the window unmapped). Frames and interval ticks "
           "per second are the page's own counts between the reports it sends when it is hidden and shown "
           "again (\"told\": the visibility changes the page saw). Median (25th–75th percentile; with "
           "fewer than 4 runs, the lowest and highest).\n",
           "| program | state | CPU [s] | CPU [% of one core] | animation frames [/s] | interval ticks [/s] | "
           "page told | runs |", "|---|---|---|---|---|---|---|---|"]
    for g in hid.get("programs", []):
        ok = [r for r in g["runs"] if not r.get("error")]
        if not ok:
            errors = "; ".join(sorted({r.get("error", "") for r in g["runs"]}))
            out.append(f"| {g['label']} | — | — | — | — | — | — | failed: {errors} |")
            continue
        for state in hid["states"]:
            s = g["summary"]
            cpu = s.get(f"{state}_cpu_s")
            told = sorted({",".join(r["states"][state].get("page_states") or []) or "nothing"
                           for r in ok if state in r["states"]})
            pct = (f"{cpu['median'] / hid['seconds'] * 100:.1f} ({cpu['p25'] / hid['seconds'] * 100:.1f}–"
                   f"{cpu['p75'] / hid['seconds'] * 100:.1f})") if cpu else "—"
            rate = lambda k: (f"{s[k]['median']:.1f} ({s[k]['p25']:.1f}–{s[k]['p75']:.1f})" if s.get(k) else "—")
            out.append(f"| {g['label']} | {state} | {fmt(cpu, 's')} | {pct} | {rate(f'{state}_frames_per_s')} | "
                       f"{rate(f'{state}_ticks_per_s')} | {'; '.join(told)} | {len(ok)} |")
    return out



def render_goals(results):
    """The client's goals, each from the case that measures it, with what this
    run gave; a case that did not run leaves its rows out."""
    rows = []

    def row(figure, value, goal, met):
        rows.append(f"| {figure} | {value} | {goal} | {'yes' if met else 'no'} |")

    lat = results.get("latency") or {}
    lat_by = {g["peer"]: g for g in lat.get("peers", [])}
    load = (lat.get("ratios", {}).get("quillon") or {}).get("load") or {}
    if load.get("of_medians") is not None:
        ours = median(lat_by.get("quillon"), "load_nofade_s")
        mini = median(lat_by.get("minibrowser"), "load_s")
        before = mini is None or (ours is not None and ours < mini)
        row(f"launch → site load − 260 ms fade, at {lat['rtt_ms']:g} ms RTT", fmt_ratio(load),
            "≤ 1.05× the floor, and before MiniBrowser",
            load["of_medians"] <= 1.05 and before)
    by = {g["peer"]: g for g in results.get("peers", [])}
    client, floor = by.get("quillon"), by.get("floor")
    if client and floor:
        peers = [g for g in results["peers"] if g["peer"] not in ("quillon", "floor", "baseline", "gtk4")]
        for metric, other, figure, goal, extra in (
                ("load_nofade_s", "load_s", "launch → site load − 260 ms fade, on loopback", 1.05, ""),
                ("first_paint_s", "first_paint_s", "first paint", 0.5, ", before every peer"),
                ("pss5_kib", "pss5_kib", "PSS at 5 s", 0.7, "")):
            a, b = median(client, metric), median(floor, other)
            if a is None or not b:
                continue
            met = a / b <= goal
            if extra:
                met = met and all((median(g, metric) or 1e9) > a for g in peers)
            row(figure, f"{a / b:.2f}×", f"≤ {goal}× the floor{extra}", met)
    day = {g["peer"]: g for g in (results.get("day") or {}).get("programs", [])}
    ours, theirs = median(day.get("quillon"), "pss_growth_pct"), median(day.get("floor"), "pss_growth_pct")
    if ours is not None:
        floor_text = f"; the floor {theirs:+.1f} %" if theirs is not None else ""
        row("PSS growth over the working day, after warm-up", f"{ours:+.1f} %{floor_text}",
            "≤ 10 %, and no more than the floor's + 2 points",
            ours <= 10 and (theirs is None or ours <= theirs + 2))
    hidden = results.get("hidden") or {}
    hid = {g["peer"]: g for g in hidden.get("programs", [])}
    ours, theirs = median(hid.get("quillon"), "minimised_cpu_s"), median(hid.get("floor"), "minimised_cpu_s")
    if ours is not None:
        floor_text = f"; the floor {theirs:.2f} s" if theirs is not None else ""
        row(f"CPU over {hidden['seconds']:g} s minimised, busy page", f"{ours:.2f} s{floor_text}",
            f"≤ {0.2 * hidden['seconds'] / 30:.2f} s and ≤ the floor's", ours <= 0.2 * hidden["seconds"] / 30
            and (theirs is None or ours <= theirs))
    if not rows:
        return []
    return ["\n## Goals\n", "Each from the case of this run that measures it: the client (GTK 3) against the "
            "floor, as medians.\n", "| figure | this run | goal | met |", "|---|---|---|---|"] + rows


if __name__ == "__main__":
    print(render(json.load(open(sys.argv[1]))))
