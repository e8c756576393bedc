"""The binding toolkit through a tiny module built from it (bindtest/bindtest.cpp).

It reaches shapes the module's own classes do not have yet: methods that
change their receiver or an argument, settable properties, the LayerArg
union, every integer converter and the translation of C++ exceptions."""
import pytest


@pytest.fixture
def b(bindtest):
    return bindtest


class TestAccessFlags:
    def test_writer_receiver_refuses_reader_argument(self, b):
        c = b.Counter(3)
        with pytest.raises(RuntimeError) as e:
            c.merge(c)
        assert str(e.value) == "Already mutably borrowed"
        assert c.n == 3  # nothing ran
        c.merge(b.Counter(4))  # the flags were released
        assert c.n == 7

    def test_reader_receiver_refuses_writer_argument(self, b):
        c = b.Counter(3)
        with pytest.raises(RuntimeError) as e:
            c.copy_into(c)
        assert str(e.value) == "Already borrowed"
        other = b.Counter(0)
        c.copy_into(other)
        assert other.n == 3

    def test_readers_share(self, b):
        c = b.Counter(5)
        assert c.sum(c) == 10
        assert c.peek_during(lambda: c.n) == 5

    def test_writer_refused_while_reading(self, b):
        c = b.Counter(1)
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            c.peek_during(lambda: c.add(1))
        with pytest.raises(RuntimeError, match="^Already borrowed$"):
            c.peek_during(lambda: setattr(c, "on", True))
        assert c.n == 1 and c.on is False

    def test_reader_refused_while_writing(self, b):
        c = b.Counter(1)
        seen = []
        def read():
            with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
                c.n
            seen.append(True)
        assert c.bump_during(read) == 2
        assert seen == [True]

    def test_flags_released_after_conversion_failure(self, b):
        c = b.Counter(1)
        with pytest.raises(TypeError):
            c.add(1.5)
        with pytest.raises(TypeError):
            c.merge(5)
        c.add(2)
        assert c.n == 3


class TestProperty:
    def test_set_and_get(self, b):
        c = b.Counter()
        c.on = True
        assert c.on is True
        c.on = False
        assert c.on is False

    def test_bool_only(self, b):
        c = b.Counter()
        with pytest.raises(TypeError) as e:
            c.on = 1
        assert str(e.value) == "argument 'on': 'int' object cannot be converted to 'bool'"
        assert type(e.value.__cause__) is TypeError

    def test_delete_refused(self, b):
        c = b.Counter()
        with pytest.raises(AttributeError) as e:
            del c.on
        assert str(e.value) == "can't delete attribute"

    def test_read_only_getter(self, b):
        with pytest.raises(AttributeError):
            b.Counter().n = 3

    def test_docstring(self, b):
        assert b.Counter.on.__doc__ == "Toggles the flag."


class TestConverters:
    @pytest.mark.parametrize("kw, good, bad", [
        ("a", [-2**31, 2**31 - 1], [-2**31 - 1, 2**31]),
        ("b", [0, 65535], [-1, 65536]),
        ("c", [0, 2**32 - 1], [-1, 2**32]),
        ("d", [0, 2**64 - 1], [-1, 2**64]),
        ("e", [-2**63, 2**63 - 1], [-2**63 - 1, 2**63]),
    ])
    def test_integer_ranges(self, b, kw, good, bad):
        for value in good:
            assert b.ints(**{kw: value})["abcde".index(kw)] == str(value)
        for value in bad:
            with pytest.raises(OverflowError) as e:
                b.ints(**{kw: value})
            assert str(e.value) == "out of range integral type conversion attempted"
            assert e.value.__cause__ is None

    @pytest.mark.parametrize("kw", list("abcde"))
    def test_integer_refuses_float(self, b, kw):
        with pytest.raises(TypeError) as e:
            b.ints(**{kw: 1.0})
        assert str(e.value) == f"argument '{kw}': 'float' object cannot be interpreted as an integer"

    def test_bool(self, b):
        assert b.flag(True) is True and b.flag(on=False) is False
        for value in (1, 0, None, "True"):
            with pytest.raises(TypeError) as e:
                b.flag(value)
            assert str(e.value) == f"argument 'on': '{type(value).__name__}' object cannot be converted to 'bool'"

    def test_numpy_bool(self, b):
        np = pytest.importorskip("numpy")
        assert b.flag(np.bool_(True)) is True and b.flag(np.bool_(False)) is False
        with pytest.raises(TypeError):
            b.flag(np.int64(1))

    def test_optional(self, b):
        assert b.check() is None and b.check(None) is None and b.check(True) is True
        with pytest.raises(TypeError):
            b.check(1)

    def test_defaults_fill_omitted_arguments(self, b):
        assert b.shape(1, 2) == "1 2 None x"
        assert b.shape(1, 2, d="y") == "1 2 None y"
        assert b.shape(1, 2, None, "z") == "1 2 None z"
        assert b.shape(1, 2, 3) == "1 2 3 x"

    def test_str_and_float(self, b):
        assert b.text("héllo") == "héllo!"
        with pytest.raises(TypeError) as e:
            b.text(b"x")
        assert str(e.value) == "argument 's': 'bytes' object cannot be converted to 'str'"
        assert b.real(2) == 4.0 and b.real(1.25) == 2.5
        with pytest.raises(TypeError, match="^argument 'x': "):
            b.real("1")

    def test_sequences(self, b):
        assert b.items([1, 2, 3]) == [1, 2, 3]
        assert b.items((4,)) == [4] and b.items(range(3)) == [0, 1, 2]
        assert b.items([]) == []
        with pytest.raises(TypeError) as e:
            b.items("12")
        assert str(e.value) == "argument 'xs': a 'str' cannot be taken as a sequence of items"
        with pytest.raises(TypeError) as e:
            b.items([1, "2"])
        assert str(e.value) == "argument 'xs': 'str' object cannot be interpreted as an integer"
        with pytest.raises(OverflowError):
            b.items([1, 2**40])

    def test_enum_round_trip(self, b):
        assert b.colour(b.Colour.Green) == b.Colour.Green
        assert b.colour(b.Colour.Green) is not b.Colour.Green


class TestSequenceProtocol:
    def test_len_repr_getitem_iter(self, b):
        bag = b.Bag([5, 6, 7])
        assert len(bag) == 3 and repr(bag) == str(bag) == "Bag(3 items)"
        assert [bag[0], bag[2], bag[-1], bag[-3]] == [5, 7, 7, 5]
        assert list(bag) == [5, 6, 7] and 6 in bag
        it = iter(bag)
        assert iter(it) is it and next(it) == 5 and list(it) == [6, 7]
        with pytest.raises(StopIteration):
            next(it)
        assert type(it).__name__ == "BagIter" and not hasattr(b, "BagIter")

    @pytest.mark.parametrize("idx", [3, -4, 2**40, -2**40])
    def test_index_out_of_range(self, b, idx):
        with pytest.raises(IndexError) as e:
            b.Bag([5, 6, 7])[idx]
        assert str(e.value) == "index out of range"

    def test_index_kind(self, b):
        with pytest.raises(TypeError) as e:
            b.Bag([1])["0"]
        assert str(e.value) == "argument 'idx': 'str' object cannot be interpreted as an integer"
        with pytest.raises(TypeError):
            b.Bag([1])[0:1]
        with pytest.raises(IndexError):
            b.Bag([])[0]


class TestInnerWrapper:
    def test_direct_or_wrapped(self, b):
        class Wrapper:
            def __init__(self, inner):
                self._inner = inner
        c = b.Counter(9)
        assert b.inner_n(c) == 9
        assert b.inner_n(Wrapper(c)) == 9
        with pytest.raises(TypeError) as e:
            b.inner_n(Wrapper(5))
        assert str(e.value) == "argument 'counter': 'Wrapper' object cannot be converted to 'Counter'"
        with pytest.raises(TypeError) as e:
            b.inner_n(5)
        assert str(e.value) == "argument 'counter': 'int' object cannot be converted to 'Counter'"

    def test_wrapped_object_takes_reader_access(self, b):
        class Wrapper:
            _inner = b.Counter(2)
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            Wrapper._inner.bump_during(lambda: b.inner_n(Wrapper()))

    def test_failing_inner_attribute_propagates(self, b):
        class Broken:
            @property
            def _inner(self):
                raise KeyError("nope")
        with pytest.raises(KeyError):
            b.inner_n(Broken())


class TestLayerArg:
    def test_kinds(self, b):
        assert b.layer(b.LayerId(3, 4)) == "LayerId { layer: 3, datatype: 4 }"
        assert b.layer("M1") == "name M1"
        assert b.layer(layer_id="") == "name "

    @pytest.mark.parametrize("value, kind", [(5, "int"), (None, "NoneType"), (b"M1", "bytes")])
    def test_neither_kind(self, b, value, kind):
        with pytest.raises(TypeError) as e:
            b.layer(value)
        assert str(e.value) == (
            "argument 'layer_id': failed to extract enum LayerArg ('Id | Name')\n"
            f"- variant Id (LayerArg::Id): '{kind}' object cannot be converted to 'LayerId'\n"
            f"- variant Name (LayerArg::Name): '{kind}' object cannot be converted to 'str'")
        assert str(e.value.__cause__).startswith("failed to extract enum LayerArg")


class TestExceptionTranslation:
    def test_engine_internal_error(self, b):
        with pytest.raises(BaseException) as e:
            try:
                b.fail_internal()
            except Exception:  # must not catch it
                pytest.fail("internal error caught as Exception")
        assert type(e.value) is b.InternalError
        assert str(e.value) == "engine invariant broken"

    def test_bad_alloc_is_memory_error(self, b):
        with pytest.raises(MemoryError):
            b.fail_alloc()

    @pytest.mark.parametrize("name, message", [("fail_other", "boom"), ("fail_unknown", "unknown C++ exception")])
    def test_other_exceptions(self, b, name, message):
        with pytest.raises(b.InternalError) as e:
            getattr(b, name)()
        assert str(e.value) == message


class TestFunctionShape:
    def test_call_shape_names_module_functions(self, b):
        with pytest.raises(TypeError) as e:
            b.shape(1, 2, 3, "y", 5)
        assert str(e.value) == "shape() takes from 2 to 4 positional arguments but 5 were given"
        with pytest.raises(TypeError) as e:
            b.nothing(1)
        assert str(e.value) == "nothing() takes 0 positional arguments but 1 was given"
        with pytest.raises(TypeError) as e:
            b.shape(b=1)
        assert str(e.value) == "shape() missing 1 required positional argument: 'a'"
        with pytest.raises(TypeError) as e:
            b.Counter(1).merge()
        assert str(e.value) == "Counter.merge() missing 1 required positional argument: 'other'"

    def test_signatures(self, b):
        import inspect
        assert str(inspect.signature(b.shape)) == "(a, b, c=None, d='x')"
        assert str(inspect.signature(b.ints)) == "(a=0, b=0, c=0, d=0, e=0)"
        assert str(inspect.signature(b.Counter)) == "(n=0)"
        assert str(inspect.signature(b.Counter(1).merge)) == "(other)"
