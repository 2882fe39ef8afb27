#!/usr/bin/env python3
"""Scan a folder of show folders with a headless Kodi ("TV shows", local information only)
and print what Kodi made of it: shows and episodes with their numbers, dates and art.
Usage: tools/kodi/check.py <library folder>

Needs Debian's kodi, xvfb and xauth packages; a checking tool for developers, not part of
the build or the tests. Takes about 30 s: Kodi starts twice (once to make its database, once
to scan with the source set to TV shows and the scraper metadata.local).
"""
import json, os, shutil, sqlite3, subprocess, sys, time, urllib.request, glob

lib = os.path.abspath(sys.argv[1]).rstrip('/') + '/'
home = '/tmp/kodi-home'
shutil.rmtree(home, ignore_errors=True)
ud = os.path.join(home, '.kodi', 'userdata')
os.makedirs(ud)
PORT = 8089
open(os.path.join(ud, 'guisettings.xml'), 'w').write(f'''<settings version="2">
<setting id="services.webserver">true</setting>
<setting id="services.webserverport">{PORT}</setting>
<setting id="services.webserverauthentication">false</setting>
</settings>''')
open(os.path.join(ud, 'sources.xml'), 'w').write(f'''<sources><video><default pathversion="1"></default>
<source><name>Shows</name><path pathversion="1">{lib}</path><allowsharing>true</allowsharing></source>
</video></sources>''')
open(os.path.join(ud, 'advancedsettings.xml'), 'w').write('<advancedsettings><loglevel>1</loglevel></advancedsettings>')
env = dict(os.environ, HOME=home)

def rpc(method, params=None, timeout=5):
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": params or {}}).encode()
    req = urllib.request.Request(f'http://127.0.0.1:{PORT}/jsonrpc', body, {'Content-Type': 'application/json'})
    return json.load(urllib.request.urlopen(req, timeout=timeout))

def start():
    p = subprocess.Popen(['xvfb-run', '-a', 'kodi', '--standalone'], env=env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    for _ in range(120):
        try:
            rpc('JSONRPC.Ping'); return p
        except Exception:
            time.sleep(1)
    raise SystemExit('kodi did not answer')

def stop(p):
    try: rpc('Application.Quit')
    except Exception: pass
    try: p.wait(30)
    except Exception: os.killpg(p.pid, 9)

p = start(); stop(p)
db = sorted(glob.glob(os.path.join(ud, 'Database', 'MyVideos*.db')))[-1]
c = sqlite3.connect(db)
c.execute("INSERT INTO path (strPath, strContent, strScraper, scanRecursive, useFolderNames, strSettings, noUpdate, exclude) VALUES (?, 'tvshows', 'metadata.local', 0, 0, '', 0, 0)", (lib,))
c.commit(); c.close()
p = start()
rpc('VideoLibrary.Scan')
log = os.path.join(home, '.kodi', 'temp', 'kodi.log')
for _ in range(300):
    time.sleep(1)
    if os.path.exists(log) and 'Finished scan' in open(log, errors='replace').read(): break
shows = rpc('VideoLibrary.GetTVShows', {"properties": ["title", "premiered", "year", "genre", "file", "art", "uniqueid"]})['result'].get('tvshows', [])
eps = rpc('VideoLibrary.GetEpisodes', {"properties": ["title", "showtitle", "season", "episode", "firstaired", "file", "art", "uniqueid"]})['result'].get('episodes', [])
stop(p)
print(json.dumps({"tvshows": shows, "episodes": eps}, indent=1, ensure_ascii=False))
for line in open(log, errors='replace'):
    if any(k in line for k in ('No information found', 'NFO', 'ERROR')) and 'CAddonMgr' not in line:
        print('LOG', line.rstrip()[:300], file=sys.stderr)
