"""What the program tests of the tools module share: the program beside a data folder of its own whose
configuration names the tools module's set ("ActiveSets" [ "ToolsModule" ]), in developer mode with a
package over the sample's game parameters that sets "developer_mode"; and the game suite's "Bea"."""
import os
import re
import shutil
import subprocess

from running_program import fail
from telemetry_support import link_tree, pack


def program_in(work, program, packer, source, developer):
    """The program beside a data folder of its own, its configuration naming the tools module's set,
    and with developer mode a package over the sample's game parameters."""
    bin_dir = os.path.join(work, "bin")
    link_tree(os.path.join(os.path.dirname(program), "data"), os.path.join(bin_dir, "data"))
    shutil.copy2(program, os.path.join(bin_dir, "quillbrawler"))
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "qzb"))
    config = open(os.path.join(source, "GameApp.cfg"), encoding="utf-8").read().rstrip()
    if not config.endswith("}"):
        fail("the sample configuration does not end its dictionary")
    extra = '  .ActiveSets [ "ToolsModule" ]\n'
    if developer:
        extra += '  .Mount_ExtraPaks [ "tools_params" ]\n'
    with open(os.path.join(src, "GameApp.cfg"), "w", encoding="utf-8") as out:
        out.write(config[:-1] + extra + "}\n")
    if developer:
        params = open(os.path.join(source, "qzb", "game_params.txt"), encoding="utf-8").read()
        # The document's own brace, past the comments that head it.
        opening = re.search(r"^\s*\{", params, re.M)
        if not opening:
            fail("the sample's game parameters have changed their shape")
        brace = opening.end() - 1
        with open(os.path.join(src, "qzb", "game_params.txt"), "w", encoding="utf-8") as out:
            out.write(params[:brace + 1] + "\n  .developer_mode true" + params[brace + 1:])
        packed = os.path.join(work, "packed")
        os.makedirs(packed)
        pack(packer, src, packed, "GameApp.cfg", "tools_params", "qzb/game_params.txt")
        for name in os.listdir(packed):
            if name.startswith("tools_params."):
                shutil.move(os.path.join(packed, name), os.path.join(bin_dir, "data", name))
    return os.path.join(bin_dir, "quillbrawler"), os.path.join(src, "GameApp.cfg")


def write_bea(game_app, save):
    os.makedirs(save, exist_ok=True)
    written = subprocess.run([game_app, "--gtest_also_run_disabled_tests",
                              "--gtest_filter=ProfilesModuleTest.DISABLED_WriteBeaForTheProgram"],
                             env=dict(os.environ, QOZ_PROFILE_OUT=save), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, timeout=120)
    if written.returncode != 0:
        fail("Bea's profile could not be written", written.stdout)
