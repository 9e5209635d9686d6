-- Loaded into the reference player by media-bench.sh: prints the frames the
-- player dropped while the file was loaded, in the bench's key=value form.
mp.add_hook("on_unload", 50, function()
    print(string.format("mpv_dropped=%s mpv_decoder_dropped=%s mpv_time_pos=%s",
        mp.get_property("frame-drop-count", "?"),
        mp.get_property("decoder-frame-drop-count", "?"),
        mp.get_property("time-pos", "?")))
end)
