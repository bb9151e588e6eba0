"""PROTOTYPES, the package's ctypes declarations, against Brenlo.h: every function of the header
declared, none besides, each with the header's result and argument types in the header's order.
Each kind of wrong declaration, made in a copy of PROTOTYPES or of the header's text, is reported."""
import os
import pathlib
import re
from ctypes import POINTER, c_uint8, c_uint32

import pytest

from brenlo._library import PROTOTYPES

C_TYPES = {"uint8_t": c_uint8, "uint32_t": c_uint32}
PROTOTYPE = re.compile(r"BRENLO_API\s+(\w+)\s+BRENLO_CALL\s+(\w+)\s*\(([^)]*)\)\s*;")
ARGUMENT = re.compile(r"(?:const\s+)?(\w+)\s*(\*?)\s*\w+")


def header_text():
    return pathlib.Path(os.environ["BRENLO_HEADER"]).read_text()


def ctypes_type(c_type, pointer):
    """The ctypes type of a C type of the header (a pointer to it when pointer), None without one."""
    base = C_TYPES.get(c_type)
    return POINTER(base) if base and pointer else base


def header_prototypes(text, problems):
    """Name: (result, argument types) of every BRENLO_API function of the header, in its order."""
    text = re.sub(r"/\*.*?\*/|//[^\n]*", " ", text, flags=re.S)
    prototypes = {}
    for result, name, argument_list in PROTOTYPE.findall(text):
        parts = [part.strip() for part in argument_list.split(",")]
        arguments = []
        for number, part in enumerate([] if parts == ["void"] else parts, 1):
            match = ARGUMENT.fullmatch(part)
            argument = match and ctypes_type(match[1], match[2] == "*")
            if not argument:
                problems.append(f"Brenlo.h: {name} argument {number} '{part}' has no ctypes counterpart")
            arguments.append(argument)
        prototypes[name] = (ctypes_type(result, False), tuple(arguments))
    return prototypes


def type_name(ctype):
    return getattr(ctype, "__name__", repr(ctype))


def prototype_problems(text, prototypes):
    """One line per way PROTOTYPES differs from the header; empty when they match."""
    problems = []
    expected = header_prototypes(text, problems)
    if not expected:
        problems.append("Brenlo.h: no BRENLO_API function found")
    for name, (result, arguments) in expected.items():
        if name not in prototypes:
            problems.append(f"{name}: not in PROTOTYPES")
            continue
        have_result, have_arguments = prototypes[name]
        if have_result is not result:
            problems.append(f"{name}: result {type_name(have_result)}, Brenlo.h needs {type_name(result)}")
        if len(have_arguments) != len(arguments):
            problems.append(f"{name}: {len(have_arguments)} arguments, Brenlo.h has {len(arguments)}")
            continue
        for number, (have, want) in enumerate(zip(have_arguments, arguments), 1):
            if want is not None and have is not want:
                problems.append(f"{name}: argument {number} is {type_name(have)}, Brenlo.h needs {type_name(want)}")
    problems += [f"{name}: in PROTOTYPES, not in Brenlo.h" for name in prototypes if name not in expected]
    if [name for name in prototypes if name in expected] != [name for name in expected if name in prototypes]:
        problems.append("PROTOTYPES lists the functions in another order than Brenlo.h")
    return problems


def test_prototypes_declare_every_function_of_the_header_as_it_is_called():
    assert prototype_problems(header_text(), PROTOTYPES) == []


def with_function(name, result, arguments):
    return lambda prototypes: {**prototypes, name: (result, arguments)}


def without_function(name):
    return lambda prototypes: {key: value for key, value in prototypes.items() if key != name}


def renamed(name, new_name):
    return lambda prototypes: {new_name if key == name else key: value for key, value in prototypes.items()}


def reordered(prototypes):
    names = list(prototypes)
    names[0], names[1] = names[1], names[0]
    return {name: prototypes[name] for name in names}


U8, U32, U8_OUT, U32_OUT = c_uint8, c_uint32, POINTER(c_uint8), POINTER(c_uint32)

# (fault, edit of a copy of PROTOTYPES, reported)
WRONG_PROTOTYPES = [
    ("LED_result_as_u32", with_function("cpBlinkCommsLED", U32, (U8, U8)),
     "cpBlinkCommsLED: result c_uint, Brenlo.h needs c_ubyte"),
    ("identifier_as_u8", with_function("cpSendCANMsg", U32, (U8, U8_OUT, U8, U8)),
     "cpSendCANMsg: argument 4 is c_ubyte, Brenlo.h needs c_uint"),
    ("length_by_value", with_function("cpGetCANMsg", U32, (U8, U8_OUT, U8, U32_OUT)),
     "cpGetCANMsg: argument 3 is c_ubyte, Brenlo.h needs LP_c_ubyte"),
    ("counter_as_byte", with_function("cpGetErrorCounters", U32, (U8, U8_OUT, U32_OUT, U32_OUT)),
     "cpGetErrorCounters: argument 2 is LP_c_ubyte, Brenlo.h needs LP_c_uint"),
    ("filter_as_byte", with_function("cpSetBusParam", U32, (U8, U8, U8, U32, U8, U32, U32)),
     "cpSetBusParam: argument 5 is c_ubyte, Brenlo.h needs c_uint"),
    ("argument_missing", with_function("cpSetBusParamEx", U32, (U8,) * 10),
     "cpSetBusParamEx: 10 arguments, Brenlo.h has 11"),
    ("function_missing", without_function("cpDisableCAN"), "cpDisableCAN: not in PROTOTYPES"),
    ("misspelt_name", renamed("cpResetMsgQue", "cpResetMsgQueue"), "cpResetMsgQueue: in PROTOTYPES, not in Brenlo.h"),
    ("other_order", reordered, "another order than Brenlo.h"),
]

# (fault, text in Brenlo.h, its replacement, reported)
WRONG_HEADERS = [
    ("header_function_the_package_lacks", "cpDisableCAN(uint8_t channel);",
     "cpDisableCAN(uint8_t channel);\nBRENLO_API uint32_t BRENLO_CALL cpEnableCAN(uint8_t channel);",
     "cpEnableCAN: not in PROTOTYPES"),
    ("header_type_without_counterpart", "uint8_t* length", "uint16_t* length",
     "Brenlo.h: cpGetCANMsg argument 3 'uint16_t* length' has no ctypes counterpart"),
    ("header_result_changed", "BRENLO_API uint32_t BRENLO_CALL cpResetMsgQue", "BRENLO_API uint8_t BRENLO_CALL cpResetMsgQue",
     "cpResetMsgQue: result c_uint, Brenlo.h needs c_ubyte"),
]


@pytest.mark.parametrize("edit, reported", [case[1:] for case in WRONG_PROTOTYPES],
                         ids=[case[0] for case in WRONG_PROTOTYPES])
def test_a_wrong_prototype_is_reported(edit, reported):
    problems = prototype_problems(header_text(), edit(dict(PROTOTYPES)))
    assert any(reported in problem for problem in problems), problems


@pytest.mark.parametrize("original, replacement, reported", [case[1:] for case in WRONG_HEADERS],
                         ids=[case[0] for case in WRONG_HEADERS])
def test_a_header_the_prototypes_do_not_follow_is_reported(original, replacement, reported):
    text = header_text()
    assert original in text, "the fixture text is gone"
    problems = prototype_problems(text.replace(original, replacement, 1), PROTOTYPES)
    assert any(reported in problem for problem in problems), problems
