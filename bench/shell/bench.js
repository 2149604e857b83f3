// Runs in the real web view: first frame, then IPC round trips, then reports.
(async () => {
  const k = window.__kestrovane;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await k.invoke("bench_first_frame");

  // The page's clock is coarse (1 ms), so calls are timed in batches: the
  // figures are per call, over the batches' means.
  async function measure(batches, size, call) {
    for (let i = 0; i < size; i++) await call();  // warm up
    const means = [];
    for (let b = 0; b < batches; b++) {
      const t = performance.now();
      for (let i = 0; i < size; i++) await call();
      means.push((performance.now() - t) / size);
    }
    means.sort((a, b) => a - b);
    const us = (ms) => Math.round(ms * 1000);
    return { n: batches * size, medianUs: us(means[batches >> 1]), minUs: us(means[0]), maxUs: us(means[batches - 1]) };
  }

  // The channel alone: a message the bridge refuses before any judging.
  const channel = window.webkit.messageHandlers.kestrovane;
  const bare = await measure(21, 100, () => channel.postMessage("x"));
  const own = await measure(21, 100, () => k.invoke("bench_small", { a: 1 }));
  const plugin = await measure(21, 100, () => k.invoke("plugin:app|version"));
  const blob = await measure(11, 3, () => k.invoke("bench_blob"));
  await k.invoke("bench_report", { bare, own, plugin, blob });
})();
