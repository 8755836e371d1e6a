// The door opens: its group is shown.
[ { .SetFlags { .Groups [ Props ] .Flags { .Visible 1 } } } ]
