"""Summaries of repeated measurements: median and spread, robust to the odd
slow run that a shared machine produces."""
import statistics


def summary(values):
    """{n, median, p25, p75, min, max} of the numbers in values (None and
    missing runs left out), or None when there is nothing to summarise."""
    xs = sorted(v for v in values if v is not None)
    if not xs:
        return None
    if len(xs) >= 4:
        q = statistics.quantiles(xs, n=4, method="inclusive")
        p25, p75 = q[0], q[2]
    else:
        p25, p75 = xs[0], xs[-1]
    return {"n": len(xs), "median": statistics.median(xs), "p25": p25, "p75": p75,
            "min": xs[0], "max": xs[-1]}


def ratio(a, b):
    """Median of a over median of b, or None when either is missing."""
    if not a or not b or not b["median"]:
        return None
    return a["median"] / b["median"]
