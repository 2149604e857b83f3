# Copies the front-end build and adds the benchmark script to its start page.
file(REMOVE_RECURSE ${OUT})
file(COPY ${DIST}/ DESTINATION ${OUT})
file(READ ${OUT}/index.html page)
string(REPLACE "</body>" "<script src=\"/kz-bench.js\"></script></body>" page "${page}")
file(WRITE ${OUT}/index.html "${page}")
file(COPY_FILE ${SCRIPT} ${OUT}/kz-bench.js)
