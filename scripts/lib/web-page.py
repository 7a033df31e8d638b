#!/usr/bin/python3
"""web-page: serves a web page of the demo on 127.0.0.1 (scripts/run-web.sh's helper).
Usage: web-page.py serve PAGE            serves it until interrupted
       web-page.py headless PAGE SHOT    opens it in headless Chromium, moves the pointer
                                         over the canvas two dozen times and saves the
                                         page's top as the PNG file SHOT"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/web"))
# The source tree stays as it is: no __pycache__ beside the modules.
sys.dont_write_bytecode = True
import browser

# The canvas and the lines below it (index.html).
SHOT_WIDTH, SHOT_HEIGHT = 640, 480 + 144


def serve(page):
    server = browser.PageServer(page, browser.CompressingHandler)
    print("The demo's page: " + server.url + " (Ctrl-C stops serving it)", flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
    finally:
        server.close()


def headless(page, shot):
    server = browser.PageServer(page, browser.CompressingHandler)
    # Beside the screenshot: the page's folder holds what is served, and nothing else.
    chromium = browser.Browser(os.path.join(os.path.dirname(shot), "chromium.log"))
    try:
        chromium.open(server.url)
        print("The demo's page: " + server.url + ", in headless Chromium")
        frames = lambda: [line for line in chromium.console("log") if line.startswith("a=")]
        if not chromium.wait_for(lambda: frames()):
            print("No frame drawn; the page said:", *chromium.console("log", "error", "info"),
                  sep="\n    ")
            return 1
        # Each pointer move is one event, so one new frame with the light a step further on.
        for step in range(24):
            chromium.move_pointer(200 + 10 * step, 200 + 5 * step)
        chromium.settle()
        with open(shot, "wb") as file:
            file.write(chromium.screenshot(SHOT_WIDTH, SHOT_HEIGHT))
        print("The demo drew %d frames." % len(frames()))
        print("Screenshot: " + shot)
        return 0
    finally:
        chromium.close()
        server.close()


if __name__ == "__main__":
    if sys.argv[1:] in (["--help"], ["-h"]):
        print(__doc__)
    elif len(sys.argv) == 3 and sys.argv[1] == "serve":
        serve(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "headless":
        sys.exit(headless(sys.argv[2], sys.argv[3]))
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
