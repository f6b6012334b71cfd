// A page that keeps working while nobody looks: an animation driven by
// requestAnimationFrame and a clock that a 100 ms interval updates, as a
// site's carousel and live counters do. It counts both and reports the
// counts, on the page's own clock, when it loads, whenever it is hidden or
// shown and whenever its window loses or gains the focus, so the harness can
// tell how often each ran in each state.
(function () {
  var frames = 0, ticks = 0;
  var box = document.createElement('div');
  box.style.cssText = 'position:fixed;right:24px;bottom:24px;width:48px;height:48px;border-radius:12px;' +
    'background:#2563EB;z-index:20';
  var clock = document.createElement('div');
  clock.style.cssText = 'position:fixed;right:88px;bottom:36px;font:14px monospace;color:#0F172A;z-index:20';
  function report(kind) {
    window.__benchSend(kind, { state: document.visibilityState, frames: frames, ticks: ticks, t: performance.now() });
  }
  function step(t) {
    frames++;
    box.style.transform = 'rotate(' + ((t / 10) % 360) + 'deg)';
    requestAnimationFrame(step);
  }
  addEventListener('load', function () {
    document.body.appendChild(box);
    document.body.appendChild(clock);
    requestAnimationFrame(step);
    setInterval(function () {
      ticks++;
      clock.textContent = new Date().toISOString().slice(11, 22);
    }, 100);
    report('busy-start');
  });
  document.addEventListener('visibilitychange', function () { report('busy-visibility'); });
  // An engine that is not told of an unmapped window still moves the
  // keyboard focus away and back: the counts at those moments bound the
  // hidden stretch all the same.
  addEventListener('blur', function () { report('busy-blur'); });
  addEventListener('focus', function () { report('busy-focus'); });
})();
