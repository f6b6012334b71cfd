// A paused clock for a page, installed before any of the page's scripts run
// and driven from the test through window.__qlClock. Date, the timers and
// animation frames see only the time the test sets; nothing fires until the
// test moves time on. The same clock runs in every engine, so a difference
// between engines is the engine's, not the clock's.
//
// The text is a function expression; the test calls it with the start time.
(function installFakeClock(start) {
  'use strict';

  var FRAME_MS = 16;
  var RealDate = Date;
  var channel = new MessageChannel();
  var wakers = [];
  channel.port1.onmessage = function () {
    var wake = wakers.shift();
    if (wake) wake();
  };
  // A real task of its own, so that the promises a timer started settle
  // before the next timer runs, as they would between two real tasks.
  function nextTask() {
    return new Promise(function (resolve) {
      wakers.push(resolve);
      channel.port2.postMessage(0);
    });
  }

  var now = start;
  var timers = new Map();
  var nextId = 1;
  var order = 0;

  function schedule(callback, delay, args, repeat) {
    var id = nextId++;
    var wait = Math.max(0, Number(delay) || 0);
    var fn = typeof callback === 'function' ? callback : function () { (0, eval)(String(callback)); };
    timers.set(id, { fn: fn, args: args, at: now + wait, every: repeat ? Math.max(1, wait) : 0, order: order++ });
    return id;
  }

  function due(limit) {
    var best = null;
    var bestId = 0;
    timers.forEach(function (timer, id) {
      if (timer.at > limit) return;
      if (!best || timer.at < best.at || (timer.at === best.at && timer.order < best.order)) {
        best = timer;
        bestId = id;
      }
    });
    return best ? { id: bestId, timer: best } : null;
  }

  function FakeDate() {
    if (!new.target) return new RealDate(now).toString();
    if (arguments.length === 0) return new RealDate(now);
    return new (Function.prototype.bind.apply(RealDate, [null].concat([].slice.call(arguments))))();
  }
  FakeDate.prototype = RealDate.prototype;
  FakeDate.now = function () { return now; };
  FakeDate.parse = RealDate.parse;
  FakeDate.UTC = RealDate.UTC;

  var origin = now;
  window.Date = FakeDate;
  window.setTimeout = function (fn, delay) { return schedule(fn, delay, [].slice.call(arguments, 2), false); };
  window.setInterval = function (fn, delay) { return schedule(fn, delay, [].slice.call(arguments, 2), true); };
  window.clearTimeout = window.clearInterval = function (id) { timers.delete(id); };
  window.requestAnimationFrame = function (fn) {
    var sinceFrame = (now - origin) % FRAME_MS;
    return schedule(function () { fn(now - origin); }, FRAME_MS - sinceFrame, [], false);
  };
  window.cancelAnimationFrame = function (id) { timers.delete(id); };
  if (window.performance) window.performance.now = function () { return now - origin; };

  Object.defineProperty(window, '__qlClock', {
    value: Object.freeze({
      now: function () { return now; },
      // Time until each pending timer is due, soonest first.
      pending: function () {
        var list = [];
        timers.forEach(function (timer) { list.push(timer.at - now); });
        return list.sort(function (a, b) { return a - b; });
      },
      // Moves time on by ms, running every timer that falls due on the way,
      // each at its own time and in a task of its own.
      runFor: async function (ms) {
        var target = now + ms;
        for (;;) {
          var next = due(target);
          if (!next) break;
          now = next.timer.at;
          if (next.timer.every) {
            next.timer.at += next.timer.every;
          } else {
            timers.delete(next.id);
          }
          try {
            next.timer.fn.apply(window, next.timer.args);
          } catch (e) {
            // As a real timer's error would, it reaches the page's handlers.
            if (typeof reportError === 'function') reportError(e);
          }
          await nextTask();
        }
        now = target;
        return now;
      },
    }),
  });
})
