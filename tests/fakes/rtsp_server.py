#!/usr/bin/python3
"""A live RTSP camera on loopback for the tests.

Serves a moving test picture (JPEG over RTP, 320x240, 10 frames a second)
at rtsp://127.0.0.1:PORT/PATH. The port is chosen by the system; it is
printed on stdout as one line, then the server runs until it is killed.
Afterwards it prints "client connected" and "client closed" as RTSP
connections come and go.

Options:
  --path /stream          mount path of the stream
  --transport any|tcp|udp lower transports the server accepts (default any)
  --user NAME --password PW [--auth basic|digest]
                          ask for these credentials (Basic by default)
  --pattern NAME          videotestsrc pattern (default "smpte", colour bars)
  --audio                 a second stream with a quiet tone (G.711 mu-law)

Exit status 2 when GStreamer's Python bindings or its RTSP server library
are missing, so that a caller can tell that case apart.
"""

import argparse
import signal
import sys

try:
    import gi

    gi.require_version("Gst", "1.0")
    gi.require_version("GstRtsp", "1.0")
    gi.require_version("GstRtspServer", "1.0")
    from gi.repository import GLib, Gst, GstRtsp, GstRtspServer
except (ImportError, ValueError) as e:
    print("rtsp_server: GStreamer RTSP server bindings missing: %s" % e, file=sys.stderr)
    sys.exit(2)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--path", default="/stream")
    ap.add_argument("--transport", choices=("any", "tcp", "udp"), default="any")
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--auth", choices=("basic", "digest"), default="basic")
    ap.add_argument("--pattern", default="smpte")
    ap.add_argument("--audio", action="store_true")
    args = ap.parse_args()

    Gst.init(None)
    # Elements the stream needs; without them the server would accept
    # clients and then fail each of them.
    needed = ["videotestsrc", "jpegenc", "rtpjpegpay"]
    if args.audio:
        needed += ["audiotestsrc", "mulawenc", "rtppcmupay"]
    for name in needed:
        if Gst.ElementFactory.find(name) is None:
            print("rtsp_server: GStreamer element %s missing" % name, file=sys.stderr)
            sys.exit(2)

    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")

    factory = GstRtspServer.RTSPMediaFactory()
    # RTP/JPEG carries 4:2:0 or 4:2:2 pictures only, hence I420.
    launch = (
        "videotestsrc is-live=true pattern=%s ! "
        "video/x-raw,format=I420,width=320,height=240,framerate=10/1 ! "
        "jpegenc ! rtpjpegpay name=pay0 pt=26" % args.pattern
    )
    if args.audio:
        launch += (
            " audiotestsrc is-live=true volume=0.05 ! "
            "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1 pt=0"
        )
    factory.set_launch("( %s )" % launch)
    factory.set_shared(True)
    protocols = {
        "any": GstRtsp.RTSPLowerTrans.TCP | GstRtsp.RTSPLowerTrans.UDP,
        "tcp": GstRtsp.RTSPLowerTrans.TCP,
        "udp": GstRtsp.RTSPLowerTrans.UDP,
    }[args.transport]
    factory.set_protocols(protocols)

    if args.user is not None:
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "viewer")
        if args.auth == "digest":
            auth.add_digest(args.user, args.password or "", token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        else:
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password or ""), token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        server.set_auth(auth)
        permissions = GstRtspServer.RTSPPermissions()
        permissions.add_role("viewer")
        permissions.add_permission_for_role("viewer", "media.factory.access", True)
        permissions.add_permission_for_role("viewer", "media.factory.construct", True)
        factory.set_permissions(permissions)

    server.get_mount_points().add_factory(args.path, factory)
    if server.attach(None) == 0:
        print("rtsp_server: could not listen on 127.0.0.1", file=sys.stderr)
        sys.exit(1)

    print(server.get_bound_port(), flush=True)

    def on_client(_server, client):
        print("client connected", flush=True)
        client.connect("closed", lambda _client: print("client closed", flush=True))

    server.connect("client-connected", on_client)

    loop = GLib.MainLoop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, sig, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
